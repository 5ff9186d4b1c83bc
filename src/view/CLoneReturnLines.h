// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The editor's lines of a text against its lines counted by line feeds. The editor ends a line at
// a carriage return not followed by a line feed as well, so such a text has more editor lines than
// file lines; this keeps the editor lines that start after such a carriage return, to tell one
// numbering from the other. A text without one costs a look for a carriage return.
class CLoneReturnLines
{
public:
    // The text now in the editor, from its first byte.
    void Take(const char* bytes, std::size_t size);
    // Whether the editor's lines are the text's lines counted by line feeds.
    bool Empty() const { return m_BreakLines.empty(); }

    // The line (0-based, counted by line feeds from the text's start) that holds an editor line.
    std::int64_t LineOfEditorLine(std::int64_t editorLine) const;
    // The first editor line of a line counted by line feeds (0-based).
    std::int64_t EditorLineOfLine(std::int64_t line) const;

private:
    std::vector<std::int64_t> m_BreakLines; // editor lines that start after a lone CR, ascending
};

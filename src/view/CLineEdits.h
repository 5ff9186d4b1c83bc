// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

class CEditor;

// How the user's edits move the editor's lines, read from the editor's modification notices
// (SCN_MODIFIED): lines that came in, and lines deleted or joined into one. Lines are numbered
// from 1, as bookmarks number them.
class CLineEdits
{
public:
    struct Move
    {
        // Inserted: Count lines came in before line First (every line from First on moves down).
        // Joined: lines First..Last became line First; the text of First is left when KeepsFirst,
        // some of Last's when KeepsLast.
        enum class Kind
        {
            Inserted,
            Joined,
        };
        Kind What = Kind::Inserted;
        std::int64_t First = 0;
        std::int64_t Last = 0;
        std::int64_t Count = 0;
        bool KeepsFirst = false;
        bool KeepsLast = false;
    };

    // The notices it needs from the editor.
    static int Events();

    explicit CLineEdits(const CEditor& editor) : m_Editor(editor) {}
    // One notice: what it did to the lines, if it moved any.
    std::optional<Move> OnModified(int type, std::int64_t position, std::int64_t length, std::int64_t linesAdded);

private:
    const CEditor& m_Editor;
    // The deletion told of before it is made, while its lines can still be looked at.
    std::optional<Move> m_PendingJoin;
    std::int64_t m_nPendingPosition = -1;
    std::int64_t m_nPendingLength = -1;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/CLoneReturnLines.h"

#include <algorithm>
#include <cstring>

#include "filtering/LineFeedCounter.h"

void CLoneReturnLines::Take(const char* bytes, std::size_t size)
{
    m_BreakLines.clear();
    const char* const end = bytes + size;
    const char* counted = bytes;
    std::int64_t feeds = 0;
    for (const char* at = bytes; at < end;) {
        const auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
        if (!cr)
            break;
        at = cr + 1;
        if (at < end && *at == '\n')
            continue; // CR LF ends one line, as a line feed does
        // The editor line after it: one for every line feed and every lone CR before it.
        feeds += static_cast<std::int64_t>(CountLineFeeds(counted, static_cast<std::size_t>(cr - counted)));
        counted = cr;
        m_BreakLines.push_back(feeds + static_cast<std::int64_t>(m_BreakLines.size()) + 1);
    }
}

std::int64_t CLoneReturnLines::LineOfEditorLine(std::int64_t editorLine) const
{
    const auto breaks = std::upper_bound(m_BreakLines.begin(), m_BreakLines.end(), editorLine) - m_BreakLines.begin();
    return editorLine - static_cast<std::int64_t>(breaks);
}

std::int64_t CLoneReturnLines::EditorLineOfLine(std::int64_t line) const
{
    // The editor line is the line plus the breaks above it: the first k breaks are above it while
    // the k-th break's editor line, less the k breaks before it, is not past the line. That
    // difference never falls, so the count is found by halving.
    std::size_t low = 0;
    std::size_t high = m_BreakLines.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_BreakLines[middle] - static_cast<std::int64_t>(middle) <= line)
            low = middle + 1;
        else
            high = middle;
    }
    return line + static_cast<std::int64_t>(low);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/CLineEdits.h"

#include <utility>

#include "view/CEditor.h"

using Sci = QsciScintillaBase;

int CLineEdits::Events()
{
    return Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT | Sci::SC_MOD_BEFOREDELETE;
}

std::optional<CLineEdits::Move> CLineEdits::OnModified(int type, std::int64_t position, std::int64_t length,
                                                       std::int64_t linesAdded)
{
    if ((type & Sci::SC_MOD_BEFOREDELETE) != 0) {
        m_PendingJoin.reset();
        const std::int64_t end = position + length;
        const std::int64_t first = m_Editor.LineFromPosition(position);
        const std::int64_t last = m_Editor.LineFromPosition(end);
        if (first == last)
            return std::nullopt;
        Move join;
        join.What = Move::Kind::Joined;
        join.First = first + 1;
        join.Last = last + 1;
        // The first line is gone when the deletion starts at its start; the last one when its
        // text is deleted to its end, not when the deletion ends at its start.
        join.KeepsFirst = position > m_Editor.PositionFromLine(first);
        const std::int64_t lastStart = m_Editor.PositionFromLine(last);
        join.KeepsLast = end == lastStart || end < m_Editor.GetLineEndPosition(last);
        m_PendingJoin = join;
        m_nPendingPosition = position;
        m_nPendingLength = length;
        return std::nullopt;
    }
    if ((type & Sci::SC_MOD_DELETETEXT) != 0) {
        std::optional<Move> join = std::exchange(m_PendingJoin, std::nullopt);
        if (!join || position != m_nPendingPosition || length != m_nPendingLength ||
            linesAdded != join->First - join->Last)
            return std::nullopt;
        return join;
    }
    if ((type & Sci::SC_MOD_INSERTTEXT) != 0 && linesAdded > 0) {
        // Text typed at a line's start pushes that line down; anywhere else, the lines after it.
        const std::int64_t line = m_Editor.LineFromPosition(position);
        Move insert;
        insert.What = Move::Kind::Inserted;
        insert.First = position == m_Editor.PositionFromLine(line) ? line + 1 : line + 2;
        insert.Count = linesAdded;
        return insert;
    }
    return std::nullopt;
}

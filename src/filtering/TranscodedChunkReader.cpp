// SPDX-License-Identifier: GPL-3.0-or-later
#include "filtering/TranscodedChunkReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filtering/TranscodingCursor.h"

TranscodedChunkReader::TranscodedChunkReader(int fd, FileTextEncoding encoding, std::uint64_t fileSize)
    : m_nFd(fd), m_Encoding(std::move(encoding)), m_nFileSize(fileSize)
{}

TranscodedChunkReader::~TranscodedChunkReader() = default;

std::size_t TranscodedChunkReader::Read(std::uint64_t& fileOffset, std::uint64_t limit, char* out, std::size_t size)
{
    limit = std::min(limit, m_nFileSize);
    for (;;) {
        if (m_nTaken < m_Text.size()) {
            const std::size_t count = std::min(size, m_Text.size() - m_nTaken);
            std::memcpy(out, m_Text.data() + m_nTaken, count);
            m_nTaken += count;
            if (m_nTaken == m_Text.size())
                fileOffset = m_pCursor->GetFileOffset();
            return count;
        }
        if (fileOffset >= limit)
            return 0;
        // A cursor decodes up to one end: the piece's own end first, then on to where it stops.
        if (!m_pCursor || m_nCursorLimit != limit || m_pCursor->GetFileOffset() != fileOffset) {
            m_pCursor = TranscodingCursor::Make(m_nFd, m_Encoding, limit, InputBlock);
            if (!m_pCursor)
                throw std::bad_alloc();
            m_pCursor->MoveTo(0, fileOffset);
            m_nCursorLimit = limit;
        }
        m_nTaken = 0;
        if (!m_pCursor->Step(m_Text)) {
            m_Text.clear();
            return 0;
        }
        // An empty piece: a character straddled the end of what was read, and is read again.
        if (m_Text.empty())
            fileOffset = m_pCursor->GetFileOffset();
    }
}

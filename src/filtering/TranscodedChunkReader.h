// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "filtering/TextEncodingDetector.h"

class TranscodingCursor;

// Reads a piece of a file in another encoding (UTF-16, an 8-bit code page) as UTF-8 text, for a
// run that decides the piece beside the others: from a line start up to a limit that is a line
// start, decoded as a run of the whole file decodes it. Any number of readers may share one
// descriptor; each is used by one thread.
class TranscodedChunkReader
{
public:
    // The text ends at fileSize at the latest, however far a limit reaches.
    TranscodedChunkReader(int fd, FileTextEncoding encoding, std::uint64_t fileSize);
    ~TranscodedChunkReader();
    TranscodedChunkReader(const TranscodedChunkReader&) = delete;
    TranscodedChunkReader& operator=(const TranscodedChunkReader&) = delete;

    // Up to size bytes of the text that follows fileOffset, not past limit; 0 there, at the
    // file's end or when it cannot be read. fileOffset moves on only once all the text of the
    // bytes before it was handed out, so the text up to limit is all read when it reaches limit.
    // Throws std::bad_alloc when no converter can be made.
    std::size_t Read(std::uint64_t& fileOffset, std::uint64_t limit, char* out, std::size_t size);

private:
    static constexpr std::size_t InputBlock = 256 * 1024;

    int m_nFd;
    FileTextEncoding m_Encoding;
    std::uint64_t m_nFileSize;
    std::unique_ptr<TranscodingCursor> m_pCursor;
    std::uint64_t m_nCursorLimit = 0;
    std::string m_Text; // the piece decoded last
    std::size_t m_nTaken = 0;
};

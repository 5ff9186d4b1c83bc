// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "filtering/IndexedText.h"
#include "filtering/TextEncodingDetector.h"

class TranscodingCursor;

// The UTF-8 text of a file in another encoding (UTF-16 LE or BE, an 8-bit code page), read
// anywhere without decoding it from its start. One pass on a thread of its own finds the line
// index of the text (the offset of every Stride-th line, counted as FileLineIndex counts them)
// and, about every PointSpacing bytes of text, a line start with the file offset it comes from:
// a read decodes from the point at or before what it wants. The memory held is 8 bytes per
// Stride lines and 16 bytes per point.
//
// Extend follows a growing file: the index goes on from the last line start it reached, and from
// then on the text ends after the last whole line feed, so that a character whose bytes are not
// all written yet (half a UTF-16 unit, a lone high surrogate) is read once it is whole instead of
// as U+FFFD. A file found shorter than that line start is indexed again from its start. Every
// query and ReadRange may come from any thread while the index is built; reads run one at a time.
class TranscodedIndexedText : public IndexedText
{
public:
    static constexpr std::int64_t Stride = FileLineIndex::Stride;
    static constexpr std::uint64_t DefaultPointSpacing = 1024 * 1024;

    // pointSpacing: the text between points (DefaultPointSpacing when 0).
    TranscodedIndexedText(std::string path, FileTextEncoding encoding, std::uint64_t pointSpacing = 0);
    ~TranscodedIndexedText() override;
    TranscodedIndexedText(const TranscodedIndexedText&) = delete;
    TranscodedIndexedText& operator=(const TranscodedIndexedText&) = delete;

    // False with EINVAL as well when iconv has no converter from the encoding.
    bool Start(int& error) override;
    // Indexes what the file gained since the index reached its end; nothing while it runs.
    void Extend() override;
    std::int64_t ReadRange(std::uint64_t offset, char* buffer, std::size_t size, int& error) const override;

    std::uint64_t GetSize() const override { return GetIndexedBytes(); }
    bool IsSizeKnown() const override { return IsComplete(); }
    std::uint64_t GetExpectedSize() const override;
    std::uint64_t GetIndexedBytes() const override { return m_nIndexedBytes.load(std::memory_order_acquire); }
    std::int64_t GetLineCount() const override { return m_nLineFeeds.load(std::memory_order_acquire) + 1; }
    bool IsComplete() const override { return m_bComplete.load(std::memory_order_acquire); }
    int GetIndexPercent() const override;
    Checkpoint Locate(std::int64_t line) const override;
    Checkpoint LocateOffset(std::uint64_t offset) const override;

    bool IsFollowable() const override { return true; }
    std::string GetPackingName() const override { return std::string(); }
    std::string DescribeAccess() const override { return std::string(); }
    std::string GetDamage() const override;
    std::uint64_t GetReusedBytes() const override { return 0; }
    std::size_t GetIndexMemory() const override;

    const FileTextEncoding& GetEncoding() const { return m_Encoding; }
    // The points found so far: the text offset of each and the file offset it is decoded from.
    struct Point
    {
        std::uint64_t TextOffset = 0;
        std::uint64_t FileOffset = 0;
    };
    std::vector<Point> GetPoints() const;

private:
    // Where a pass starts: a line start, its file offset and the line feeds before it.
    struct LineStart
    {
        std::uint64_t TextOffset = 0;
        std::uint64_t FileOffset = 0;
        std::int64_t LineFeeds = 0;
    };

    void IndexToEnd(const std::stop_token& stop);
    // Decodes through the reading cursor until its piece holds offset; false at the text's end.
    bool ReachLocked(std::uint64_t offset) const;

    std::string m_strPath;
    FileTextEncoding m_Encoding;
    std::uint64_t m_nPointSpacing;
    int m_nFd = -1;
    std::atomic<std::uint64_t> m_nFileSize{0};
    // The last line start a pass reached: the next pass starts there. Written by the pass, read
    // by Extend once the pass has ended.
    LineStart m_LastLineStart;
    // Once followed: the text ends at the last line start indexed, and passes stop there.
    std::atomic<bool> m_bWholeLinesOnly{false};
    // Bumped by Extend: the reading cursor takes the new file end and drops its pieces.
    std::atomic<std::uint64_t> m_nGeneration{0};
    mutable std::mutex m_mutex;
    std::vector<std::uint64_t> m_LineStarts; // guarded by m_mutex: the offset of line i * Stride
    std::vector<Point> m_Points;             // guarded by m_mutex, in text order
    std::string m_strDamage;                 // guarded by m_mutex
    std::atomic<std::uint64_t> m_nFileBytesUsed{0};
    std::atomic<std::uint64_t> m_nIndexedBytes{0};
    std::atomic<std::int64_t> m_nLineFeeds{0};
    std::atomic<bool> m_bComplete{false};

    // The reading cursor and the last two pieces it decoded (a read that overlaps the one
    // before, as Find's blocks do, takes them from here); guarded by m_readMutex.
    mutable std::mutex m_readMutex;
    mutable std::unique_ptr<TranscodingCursor> m_pReader;
    mutable std::string m_Piece;
    mutable std::uint64_t m_nPieceStart = 0;
    mutable std::string m_PreviousPiece;
    mutable std::uint64_t m_nPreviousStart = 0;
    mutable std::uint64_t m_nReaderGeneration = 0;

    std::jthread m_Thread;
};

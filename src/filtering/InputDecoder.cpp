// SPDX-License-Identifier: GPL-3.0-or-later
#include "filtering/InputDecoder.h"

#include <unistd.h>

#include "filtering/CompressedInput.h"
#include "filtering/IconvDecoder.h"
#include "filtering/TextEncodingDetector.h"
#include "filtering/Utf16Input.h"

namespace {

// A regular file's first bytes, enough to tell an archive or UTF-16 by.
struct FirstBytes
{
    explicit FirstBytes(int fd)
    {
        const ssize_t got = ::pread(fd, Bytes, sizeof Bytes, 0);
        Size = got > 0 ? static_cast<std::size_t>(got) : 0;
        Packing = DetectCompression(Bytes, Size);
    }
    unsigned char Bytes[Utf16SampleSize];
    std::size_t Size = 0;
    Compression Packing = Compression::None;
};

FileTextEncoding EncodingOf(const FirstBytes& first, const std::string& encoding)
{
    if (!encoding.empty())
        return ChosenTextEncoding(encoding, first.Bytes, first.Size);
    const Utf16Layout utf16 = DetectUtf16(first.Bytes, first.Size);
    if (utf16.Order == Utf16Order::None)
        return {};
    return {utf16.Order == Utf16Order::LittleEndian ? "UTF-16LE" : "UTF-16BE", utf16.BomSize};
}

} // namespace

std::unique_ptr<InputDecoder> MakeInputDecoder(int fd)
{
    return MakeInputDecoder(fd, std::string());
}

std::unique_ptr<InputDecoder> MakeInputDecoder(int fd, const std::string& encoding)
{
    const FirstBytes first(fd);
    if (first.Packing != Compression::None)
        return Decompressor::Make(first.Packing);
    const FileTextEncoding text = EncodingOf(first, encoding);
    if (text.IsUtf8())
        return nullptr;
    return IconvDecoder::Make(text.Name, text.UnitSize(), text.BomSize);
}

InputTextForm DescribeInputText(int fd, const std::string& encoding)
{
    const FirstBytes first(fd);
    if (first.Packing != Compression::None)
        return {true, {}};
    return {false, EncodingOf(first, encoding)};
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "filtering/AppendedTextDecoder.h"

#include "filtering/TextTranscoding.h"

void AppendedTextDecoder::Reset(const FileTextEncoding& encoding, bool atFileStart)
{
    m_Encoding = encoding;
    m_Held.clear();
    m_bAtFileStart = atFileStart;
}

std::string AppendedTextDecoder::Decode(std::string_view bytes)
{
    if (!m_Encoding.IsUtf16()) {
        m_bAtFileStart = false;
        return DecodeToUtf8(bytes, m_Encoding.Name);
    }
    std::string data = std::move(m_Held);
    m_Held.clear();
    data.append(bytes);
    const bool bigEndian = m_Encoding.Name == "UTF-16BE";
    if (m_bAtFileStart) {
        if (data.size() < 2) {
            m_Held = std::move(data); // perhaps the start of a mark
            return std::string();
        }
        m_bAtFileStart = false;
        const std::string_view mark = bigEndian ? std::string_view("\xfe\xff", 2) : std::string_view("\xff\xfe", 2);
        if (std::string_view(data).substr(0, 2) == mark)
            data.erase(0, 2);
    }
    // An odd byte waits for its unit's other byte, a high surrogate for the low one after it.
    std::size_t whole = data.size() & ~static_cast<std::size_t>(1);
    if (whole >= 2) {
        const auto first = static_cast<unsigned char>(data[whole - 2]);
        const auto second = static_cast<unsigned char>(data[whole - 1]);
        const unsigned high = bigEndian ? first : second;
        if (high >= 0xD8 && high <= 0xDB)
            whole -= 2;
    }
    m_Held.assign(data, whole);
    data.resize(whole);
    return DecodeToUtf8(data, m_Encoding.Name);
}

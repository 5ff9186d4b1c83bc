// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "filtering/TextEncodingDetector.h"

// Bytes appended to a followed file of another encoding than UTF-8, decoded to UTF-8 as they
// come. Where the bytes stop inside a character (one byte of a UTF-16 unit, a high surrogate
// whose low one is still to come) that part is held for the next bytes instead of becoming
// U+FFFD. From the file's start the byte order mark is no part of the text.
class AppendedTextDecoder
{
public:
    // The file is read in the encoding from its start (atFileStart) or from somewhere after it;
    // anything held is dropped.
    void Reset(const FileTextEncoding& encoding, bool atFileStart);
    const FileTextEncoding& GetEncoding() const { return m_Encoding; }
    // The UTF-8 text of the bytes that follow those decoded before, as far as it is whole.
    std::string Decode(std::string_view bytes);
    // What waits for the rest of its character.
    std::size_t GetHeldBytes() const { return m_Held.size(); }

private:
    FileTextEncoding m_Encoding;
    std::string m_Held;
    bool m_bAtFileStart = false;
};

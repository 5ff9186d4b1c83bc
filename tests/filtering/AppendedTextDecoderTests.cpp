// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes of a UTF-16 or 8-bit file appended in pieces cut anywhere: the text decoded piece by
// piece is the text of all of them decoded at once.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filtering/AppendedTextDecoder.h"
#include "filtering/TextTranscoding.h"

namespace {

using namespace std::string_literals;

std::string DecodeInPieces(AppendedTextDecoder& decoder, const std::string& bytes, const std::vector<std::size_t>& cuts)
{
    std::string text;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        text += decoder.Decode(std::string_view(bytes).substr(from, cut - from));
        from = cut;
    }
    return text + decoder.Decode(std::string_view(bytes).substr(from));
}

} // namespace

TEST(AppendedTextDecoder, HoldsWhatEndsInsideAUnitOrAPair)
{
    AppendedTextDecoder decoder;
    decoder.Reset(FileTextEncoding{"UTF-16LE", 0}, false);
    EXPECT_EQ(decoder.Decode("a"), "");
    EXPECT_EQ(decoder.GetHeldBytes(), 1U);
    EXPECT_EQ(decoder.Decode("\0b"s), "a");
    EXPECT_EQ(decoder.Decode("\0"s), "b");
    EXPECT_EQ(decoder.GetHeldBytes(), 0U);
    // U+1F600 as a pair, cut after its high surrogate and inside its low one.
    EXPECT_EQ(decoder.Decode("\x3d\xd8"), "");
    EXPECT_EQ(decoder.Decode("\x00"s), "");
    EXPECT_EQ(decoder.Decode("\xde\n\0"s), "\xF0\x9F\x98\x80\n");

    decoder.Reset(FileTextEncoding{"UTF-16BE", 0}, false);
    EXPECT_EQ(decoder.Decode("\xd8\x3d\xde"), "");
    EXPECT_EQ(decoder.Decode("\x00\0"s), "\xF0\x9F\x98\x80");
    EXPECT_EQ(decoder.GetHeldBytes(), 1U);
    EXPECT_EQ(decoder.Decode("z"), "z");

    // A lone low surrogate is no start of a pair: it is replaced at once, as a whole load does.
    EXPECT_EQ(decoder.Decode("\xdc\x00"s), "\xEF\xBF\xBD");
}

TEST(AppendedTextDecoder, DropsTheMarkOnlyAtTheFileStart)
{
    AppendedTextDecoder decoder;
    decoder.Reset(FileTextEncoding{"UTF-16LE", 2}, true);
    EXPECT_EQ(decoder.Decode("\xff"), "");
    EXPECT_EQ(decoder.Decode("\xfe"
                             "a\0"s),
              "a");
    decoder.Reset(FileTextEncoding{"UTF-16BE", 0}, true);
    EXPECT_EQ(decoder.Decode("\0x"s), "x"); // no mark: the text from its first byte
    // Anywhere else the same bytes are a character of the text (U+FEFF).
    decoder.Reset(FileTextEncoding{"UTF-16LE", 2}, false);
    EXPECT_EQ(decoder.Decode("\xff\xfe"), "\xEF\xBB\xBF");
}

TEST(AppendedTextDecoder, PiecesCutAnywhereMakeTheTextOfTheWhole)
{
    // Letters of two and three UTF-8 bytes, pairs, lone surrogates of both kinds.
    std::string utf16;
    const std::vector<std::string> units = {"a\0"s,      "\x1f\x04"s, "\x3d\xd8\x00\xde"s, "\n\0"s,
                                            "\x00\xd8"s, "\x00\xdc"s, "\xac\x20"s,         "\x34\xd8\x1e\xdd"s};
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i)
        utf16 += units[random() % units.size()];
    utf16 += "z\0"s; // a high surrogate at the very end would wait for more
    std::string be = utf16;
    for (std::size_t i = 0; i + 1 < be.size(); i += 2)
        std::swap(be[i], be[i + 1]);
    const std::string cp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2 \x98\xb9\n"s;

    struct Case
    {
        FileTextEncoding Encoding;
        std::string Bytes;
    };
    const std::vector<Case> cases = {{{"UTF-16LE", 0}, utf16}, {{"UTF-16BE", 0}, be}, {{"WINDOWS-1251", 0}, cp1251}};
    for (const Case& c : cases) {
        const std::string whole = DecodeToUtf8(c.Bytes, c.Encoding.Name);
        ASSERT_FALSE(whole.empty());
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = random() % 7; at < c.Bytes.size(); at += 1 + random() % (round % 2 == 0 ? 5 : 300))
                cuts.push_back(at);
            AppendedTextDecoder decoder;
            decoder.Reset(c.Encoding, false);
            ASSERT_EQ(DecodeInPieces(decoder, c.Bytes, cuts), whole) << c.Encoding.Name << " round " << round;
        }
    }
}

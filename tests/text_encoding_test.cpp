#include "text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vorlan {
namespace {

TEST(TextEncoding, Utf8DecodingRefusesOverlongSurrogatesAndCutSequences) {
    char32_t c;
    EXPECT_EQ(decodeUtf8("\xE4\xB8\xAD", 0, c), 3u);
    EXPECT_EQ(c, U'\u4E2D');
    EXPECT_EQ(decodeUtf8("\xF0\x9F\x98\x80", 0, c), 4u);
    EXPECT_EQ(c, U'\U0001F600');
    EXPECT_EQ(decodeUtf8("\xC0\xA0", 0, c), 0u);      // overlong blank
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80", 0, c), 0u);  // surrogate
    EXPECT_EQ(decodeUtf8("\xE3\x80", 0, c), 0u);
    EXPECT_EQ(decodeUtf8("\x80", 0, c), 0u);
}

TEST(TextEncoding, Utf8ValidityByCharacter) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("work \xE5\xB7\xA5\xE4\xBD\x9C \xF0\x9F\x98\x80"));  // 工作 and an emoji
    for (std::string invalid : {"\xB9\xA4\xD7\xF7",                              // 工作 in GBK
                                "a\xED\xA0\x80",                                 // an encoded surrogate
                                "\xE5\xB7",                                      // a character cut short
                                "\xC0\xAF", "x\xFF"}) {
        EXPECT_FALSE(isValidUtf8(invalid)) << invalid;
    }
}

TEST(TextEncoding, Utf16KeepsUnpairedSurrogatesApart) {
    struct Case {
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"\u5DE5\u4F5C", "\xE5\xB7\xA5\xE4\xBD\x9C"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"a\xD800", "a\xED\xA0\x80"},
        {u"\xDC00-", "\xED\xB0\x80-"},
        {u"\xDBFF\xD800\xDC00", "\xED\xAF\xBF\xF0\x90\x80\x80"},  // a lone high half, then a pair
        {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},            // halves in the wrong order
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8FromUtf16(c.units), c.utf8) << c.utf8;
        EXPECT_EQ(utf16FromUtf8(c.utf8), c.units) << c.utf8 << ": the way back";
    }
    // Two different unpaired halves stay two different texts, and neither reads as valid UTF-8.
    EXPECT_NE(utf8FromUtf16(u"a\xD800"), utf8FromUtf16(u"a\xD801"));
    EXPECT_FALSE(isValidUtf8(utf8FromUtf16(u"a\xD800")));
}

TEST(TextEncoding, SurrogateHalvesAndTheirPair) {
    struct Case {
        std::uint32_t unit;
        bool high, low;
    } cases[] = {
        {0xD7FF, false, false}, {0xD800, true, false}, {0xDBFF, true, false},
        {0xDC00, false, true},  {0xDFFF, false, true}, {0xE000, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHighSurrogate(c.unit), c.high) << std::hex << c.unit;
        EXPECT_EQ(isLowSurrogate(c.unit), c.low) << std::hex << c.unit;
    }
    EXPECT_EQ(std::uint32_t{fromSurrogatePair(0xD800, 0xDC00)}, 0x10000u);
    EXPECT_EQ(std::uint32_t{fromSurrogatePair(0xD83D, 0xDE00)}, 0x1F600u);
    EXPECT_EQ(std::uint32_t{fromSurrogatePair(0xDBFF, 0xDFFF)}, 0x10FFFFu);
}

// Bytes that are no UTF-8 become U+FFFD as the system's own conversion gives them: one for each start of
// a character that breaks off, one for each byte that begins none; only a surrogate's three bytes come
// back as that surrogate.
TEST(TextEncoding, Utf16FromBytesThatAreNoUtf8) {
    const std::u16string bad = u"\xFFFD";
    struct Case {
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"a\xFF"
         "b",
         u"a" + bad + u"b"},
        {"\xE4\xB8x", bad + u"x"},  // a character cut short, then the byte that cut it
        {"\xE4\xB8", bad},
        {"\xF0\x9F\x98", bad},
        {"\xC3", bad},
        {"\x80\x80", bad + bad},                                // continuation bytes alone
        {"\xC0\xAF", bad + bad},                                // an over-long form
        {"\xE0\x80\xAF", bad + bad + bad},                      // over-long in three bytes
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},            // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", bad + bad + bad + bad + bad},  // a five-byte form
        {"\xB9\xA4\xD7\xF7", bad + bad + bad + bad},            // 工作 in GBK
        {"\xED\xA0", bad + bad},                                // half a surrogate's bytes
        {"\xED\xBF\xBFz", u"\xDFFFz"},                          // a surrogate's three bytes
        {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},            // two halves join as in UTF-16
        {"\xEF\xBF\xBD\xF4\x8F\xBF\xBF", bad + u"\U0010FFFF"},  // valid: U+FFFD itself, the last
    };
    for (const Case& c : cases) { EXPECT_EQ(utf16FromUtf8(c.bytes), c.units) << c.bytes; }
}

// Any UTF-16 text, unpaired halves and all, goes to bytes and back unchanged, and two different texts
// never give the same bytes.
TEST(TextEncoding, Utf16RoundTripsAndNoTwoTextsMeet) {
    const char16_t units[] = {u'a', 0, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0x4E2D, 0xE000};
    std::map<std::string, std::u16string> seen;
    std::vector<std::u16string> texts{u""};
    for (std::size_t length = 1; length <= 3; ++length) {
        std::vector<std::u16string> longer;
        for (const std::u16string& text : texts) {
            if (text.size() != length - 1) { continue; }
            for (char16_t unit : units) { longer.push_back(text + unit); }
        }
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    ASSERT_EQ(texts.size(), 1u + 9 + 81 + 729);
    for (const std::u16string& text : texts) {
        std::string bytes = utf8FromUtf16(text);
        EXPECT_EQ(utf16FromUtf8(bytes), text) << bytes;
        auto [it, fresh] = seen.emplace(bytes, text);
        EXPECT_TRUE(fresh) << bytes << " from two texts";
    }
}

}  // namespace
}  // namespace vorlan

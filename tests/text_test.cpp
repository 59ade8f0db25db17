#include "text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vorlan {
namespace {

TEST(Text, EveryCharacterOfTheWhiteSpaceSetIsTrimmedAndNothingElse) {
    const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                               0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : spaces) {
        std::string s;
        appendUtf8(s, c);
        EXPECT_EQ(trimSpace(s + "key" + s), "key") << std::hex << static_cast<unsigned>(c);
    }
    const char32_t kept[] = {0xFEFF, 0x200B, 0x1F, 0x7F, 0x2060, 0x180E};
    for (char32_t c : kept) {
        std::string s;
        appendUtf8(s, c);
        EXPECT_EQ(trimSpace(s + "k" + s), s + "k" + s) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Text, TrimKeepsInnerSpaceAndInvalidBytes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  sk-abc\r\n", "sk-abc"},
        {"\xEF\xBB\xBFsk-1\n", "\xEF\xBB\xBFsk-1"},  // a byte-order mark is part of the key
        {"a b\tc", "a b\tc"},
        {" \t\r\n", ""},
        {"", ""},
        {"\xE3\x80\x80\xE5\xAF\x86\xE3\x80\x80", "\xE5\xAF\x86"},  // ideographic spaces around 密
        {"\xFF key \xC2", "\xFF key \xC2"},                        // invalid bytes are not white space
        {"\xC2\x85x\xC2\xA0", "x"},
        {"\xE3\x80", "\xE3\x80"},  // a cut ideographic space is not white space
    };
    for (const Case& c : cases) { EXPECT_EQ(trimSpace(c.in), c.out) << c.in; }
}

TEST(Text, AsciiLowerChangesTheLettersAToZAlone) {
    // Names compared without letter case must not change under a locale: the bytes of İ (U+0130), of
    // other UTF-8 characters and of stray bytes stay as they are.
    struct Case {
        std::string text, lower;
    } cases[] = {
        {"PATH", "path"},
        {"Npm_Config_Allow-Scripts", "npm_config_allow-scripts"},
        {"az@[`{09", "az@[`{09"},
        {"ANTHROP\u0130C", "anthrop\u0130c"},
        {"\xC3\x84\xFF\xC0", "\xC3\x84\xFF\xC0"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const Case& c : cases) { EXPECT_EQ(asciiLower(c.text), c.lower) << testing::PrintToString(c.text); }
}

// Every code point against the data is walked in unicode_tables_test.cpp; these are the bytes around it.
TEST(Text, InvisibleCharactersAreControlAndFormatCharacters) {
    struct Case {
        std::string text;
        bool invisible;
    } cases[] = {
        {"sk-ant-abc", false},
        {"", false},
        {"sk\x16", true},
        {"sk\x7f", true},
        {"sk\xc2\x9b[0m", true},              // U+009B, the C1 control sequence introducer
        {"\xc2\x80", true},                   // the first C1 control
        {"\xc2\xa0", false},                  // U+00A0, the first after them
        {"sk\x9b", true},                     // the same C1 control as a lone byte
        {"sk\xff\xfe\xc3", true},             // bytes of no character: claude would get U+FFFD
        {"sk-\xed\xa0\xbdx", true},           // an encoded surrogate, however it ends
        {"sk-\xc0\xa0x", true},               // an overlong blank
        {"sk\xe2\x80\xaex", true},            // U+202E, a bidi override
        {"sk\xe2\x80\x8bx", true},            // U+200B, a zero-width space
        {"\xef\xbb\xbfsk", true},             // U+FEFF
        {"\xc2\xadsk", true},                 // U+00AD, the soft hyphen
        {"sk\xf3\xa0\x80\x81", true},         // U+E0001, a language tag
        {"sk key\u3000\u00e9\u0301", false},  // blanks, letters and combining marks are seen
        // Default-ignorable characters show nothing where they are not supported: a variation selector,
        // the combining grapheme joiner, the Hangul filler.
        {"\u2b50\ufe0f", true},
        {"sk\u034fx", true},
        {"sk\u3164x", true},
        {"sk\U000E0100", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasControlFormatIgnorableOrStrayByte(c.text), c.invisible) << c.text;
    }
}

TEST(Text, ControlsAreEscapedWhereANameIsQuoted) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"work", "work"},
        {"a\x1b]0;x\ab", "a\\x1b]0;x\\x07b"},
        {"line\nfeed\x7f", "line\\x0afeed\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\u009b"
         "31m"},
        {"\xe5\xb7\xa5\xb9\xa4\xed\xa0\x80",
         "\xe5\xb7\xa5\xb9\xa4\xed\xa0\x80"},  // text and other bytes stay
    };
    for (const Case& c : cases) { EXPECT_EQ(withControlsEscaped(c.text), c.shown) << c.text; }
    // Where a refused name is quoted, bytes that are no text too: a raw 8-bit CSI, a GBK name.
    for (const Case& c :
         {Case{"a\x1b\xc2\x9b", "a\\x1b\\u009b"},
          Case{"a\x9b"
               "31mb",
               "a\\x9b"
               "31mb"},
          Case{"\xe5\xb7\xa5\xb9\xa4\xed\xa0\x80", "\xe5\xb7\xa5\\xb9\\xa4\\xed\\xa0\\x80"}}) {
        EXPECT_EQ(withControlsAndStrayBytesEscaped(c.text), c.shown) << c.text;
    }
}

// Key files as editors save them: UTF-8 with or without a mark, UTF-16 of either byte order with one (as
// Windows PowerShell 5.1's ">" and Notepad's "Unicode" write).
TEST(Text, FileTextInUtf8OrUtf16ByItsByteOrderMark) {
    struct Case {
        std::string bytes, text, error;
    } cases[] = {
        {"sk-abc\r\n", "sk-abc\r\n", ""},
        {"\xEF\xBB\xBFsk-abc", "sk-abc", ""},
        // The mark, and one U+FEFF the text began with, in either encoding; a third stays.
        {"\xEF\xBB\xBF\xEF\xBB\xBFk", "k", ""},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFk", "\xEF\xBB\xBFk", ""},
        {std::string("\xFF\xFE\xFF\xFEs\0k\0", 8), "sk", ""},
        {std::string("\xFE\xFF\xFE\xFF\0s\0k", 8), "sk", ""},
        {std::string("\xFF\xFE\xFF\xFE\xFF\xFEk\0", 8), "\xEF\xBB\xBFk", ""},
        {"k\xEF\xBB\xBF", "k\xEF\xBB\xBF", ""},
        {std::string("\xFF\xFEs\0k\0-\0\r\0\n\0", 12), "sk-\r\n", ""},
        {std::string("\xFE\xFF\0s\0k", 6), "sk", ""},
        {"\xFF\xFE", "", ""},
        {"\xFE\xFF", "", ""},
        {std::string("\xFF\xFE\x2D\x4E\x3D\xD8\x00\xDE", 8), "\xE4\xB8\xAD\xF0\x9F\x98\x80", ""},  // 中 😀
        {std::string("\xFF\xFEk\0\0", 5), "", "not valid UTF-16 text: an odd number of bytes"},
        {std::string("\xFF\xFEk\0\x3D\xD8", 6), "", "not valid UTF-16 text: an unpaired surrogate at byte 4"},
        {std::string("\xFE\xFF\xDE\x00\0k", 6), "", "not valid UTF-16 text: an unpaired surrogate at byte 2"},
        {"\xFFk", "\xFFk", ""},  // no mark: the bytes as they are
        // The DOS end-of-file mark that `copy /a` writes ends the text; one elsewhere is part of it.
        {"sk-abc\r\n\x1a", "sk-abc\r\n", ""},
        {"sk-abc\x1a", "sk-abc", ""},
        {std::string("\xFF\xFEs\0k\0\x1a\0", 8), "sk", ""},
        // `copy /a` of UTF-16 text: its one-byte mark after the last unit, taken off once.
        {std::string("\xFF\xFEs\0k\0\r\0\n\0\x1a", 11), "sk\r\n", ""},
        {std::string("\xFE\xFF\0s\0k\x1a", 7), "sk", ""},
        {std::string("\xFF\xFEs\0k\0\x1a\0\x1a", 9), "sk\x1a", ""},
        {std::string("\xFE\xFF\0s\0\x1a", 6), "s", ""},  // U+001A, the last unit
        {std::string("\xFF\xFEs\0k\0\x1a\x1a", 9), "", "not valid UTF-16 text: an odd number of bytes"},
        {std::string("\xFF\xFEs\0k\0\x1b", 7), "", "not valid UTF-16 text: an odd number of bytes"},
        {"sk\x1a-abc", "sk\x1a-abc", ""},
        {"sk-abc\x1a\r\n", "sk-abc\x1a\r\n", ""},
        {"\x1a\x1a", "\x1a", ""},
        // No text holds a NUL: UTF-16 without its mark, a file a crash filled with zeros.
        {std::string("s\0k\0", 4), "",
         "holds a NUL byte at byte 1 (UTF-16 without a byte-order mark, or a file filled with zeros?)"},
        {std::string(3, '\0'), "",
         "holds a NUL byte at byte 0 (UTF-16 without a byte-order mark, or a file filled with zeros?)"},
        {std::string("\xEF\xBB\xBFk\0", 5), "", "holds a NUL character"},
        {std::string("\xFF\xFEk\0\0\0", 6), "", "holds a NUL character"},
        {std::string("\xFE\xFF\0\0", 4), "", "holds a NUL character"},
    };
    for (const Case& c : cases) {
        std::string text = "left over";
        Error error = textFromFile(c.bytes, text);
        EXPECT_EQ(error.text(), c.error) << testing::PrintToString(c.bytes);
        EXPECT_EQ(text, c.text) << testing::PrintToString(c.bytes);
    }
}

TEST(Text, Utf8DecodingRefusesOverlongSurrogatesAndCutSequences) {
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

TEST(Text, Utf8ValidityByCharacter) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("work \xE5\xB7\xA5\xE4\xBD\x9C \xF0\x9F\x98\x80"));  // 工作 and an emoji
    for (std::string invalid : {"\xB9\xA4\xD7\xF7",                              // 工作 in GBK
                                "a\xED\xA0\x80",                                 // an encoded surrogate
                                "\xE5\xB7",                                      // a character cut short
                                "\xC0\xAF", "x\xFF"}) {
        EXPECT_FALSE(isValidUtf8(invalid)) << invalid;
    }
}

TEST(Text, Utf16KeepsUnpairedSurrogatesApart) {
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

TEST(Text, SurrogateHalvesAndTheirPair) {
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
TEST(Text, Utf16FromBytesThatAreNoUtf8) {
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
TEST(Text, Utf16RoundTripsAndNoTwoTextsMeet) {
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

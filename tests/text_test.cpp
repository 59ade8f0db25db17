#include "text.h"

#include <gtest/gtest.h>

#include <string>

#include "text_encoding.h"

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

}  // namespace
}  // namespace vorlan

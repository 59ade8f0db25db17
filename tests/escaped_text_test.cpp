#include "escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan {
namespace {

TEST(EscapedText, ControlsAreEscapedWhereANameIsQuoted) {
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

// The bytes are looked at eight at once: a control is found at every place of a name, beside the bytes
// nearest to the controls, which stay as they are.
TEST(EscapedText, AControlIsFoundAtEveryPlaceOfAName) {
    struct Case {
        std::string bytes, shown;
    } cases[] = {
        {"\x01", "\\x01"},        {"\x1f", "\\x1f"}, {"\x7f", "\\x7f"}, {std::string(1, '\0'), "\\x00"},
        {"\xc2\x85", "\\u0085"},  {" ", " "},        {"~", "~"},        {"\xc2\xa0", "\xc2\xa0"},
        {"\xc3\xa9", "\xc3\xa9"}, {"\xc1", "\xc1"},  {"\xff", "\xff"},  {"\x80", "\x80"},
    };
    for (const Case& c : cases) {
        for (std::size_t at = 0; at <= 20; ++at) {
            const std::string before(at, 'a'), after(20 - at, 'b');
            EXPECT_EQ(withControlsEscaped(before + c.bytes + after), before + c.shown + after)
                << "at " << at << ": " << c.shown;
        }
    }
}

}  // namespace
}  // namespace vorlan

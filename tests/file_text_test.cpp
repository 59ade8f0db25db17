#include "file_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan {
namespace {

// Key files as editors save them: UTF-8 with or without a mark, UTF-16 of either byte order with one (as
// Windows PowerShell 5.1's ">" and Notepad's "Unicode" write).
TEST(FileText, InUtf8OrUtf16ByItsByteOrderMark) {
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

}  // namespace
}  // namespace vorlan

// The width table against the C library's wcwidth, which terminals such as tmux draw by: no character may
// take more columns there than the list counts, or its rows would wrap.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "term_width.h"
#include "text.h"

namespace vorlan {
namespace {

TEST(GlibcWidth, NoCharacterIsDrawnWiderThanCounted) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string restore = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "the C.UTF-8 locale is missing";
    int wrong = 0;
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) { continue; }
        int drawn = wcwidth(wchar_t(c));
        std::string text;
        appendUtf8(text, c);
        std::size_t counted = displayWidth(text, Os::kPosix);
        if (drawn > 0 && std::size_t(drawn) > counted && ++wrong <= 10) {
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(c) << ": drawn " << drawn
                          << " columns, counted " << counted;
        }
    }
    std::setlocale(LC_CTYPE, restore.c_str());
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vorlan

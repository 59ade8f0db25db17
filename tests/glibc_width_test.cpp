// The width tables against the C library's wcwidth, which terminals such as tmux draw by: no character may
// take more columns there than the list counts, or its rows would wrap; nor fewer than its narrowest
// count, or a redraw after a resize would move up past the frame.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "term_width.h"
#include "text.h"

namespace vorlan {
namespace {

// Calls check(text, drawn) for each character glibc's wcwidth gives a width in a UTF-8 locale;
// returns how many of them check found wrong.
template <typename Check>
int wrongAgainstGlibc(Check check) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string restore = previous ? previous : "C";
    EXPECT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "the C.UTF-8 locale is missing";
    int wrong = 0;
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) { continue; }
        int drawn = wcwidth(wchar_t(c));
        std::string text;
        appendUtf8(text, c);
        if (drawn >= 0 && !check(text, std::size_t(drawn)) && ++wrong <= 10) {
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << unsigned(c) << ": drawn " << drawn
                          << " columns";
        }
    }
    std::setlocale(LC_CTYPE, restore.c_str());
    return wrong;
}

TEST(GlibcWidth, NoCharacterIsDrawnWiderThanCounted) {
    EXPECT_EQ(wrongAgainstGlibc([](const std::string& text, std::size_t drawn) {
                  return drawn == 0 || drawn <= displayWidth(text, Os::kPosix);
              }),
              0);
}

TEST(GlibcWidth, NoCharacterIsDrawnNarrowerThanItsNarrowestCount) {
    EXPECT_EQ(wrongAgainstGlibc([](const std::string& text, std::size_t drawn) {
                  return drawn >= narrowestDisplayWidth(text, Os::kPosix);
              }),
              0);
}

}  // namespace
}  // namespace vorlan

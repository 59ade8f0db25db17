#include "term_width.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "text_encoding.h"

namespace vorlan {
namespace {

TEST(TermWidth, WideAndAmbiguousCharactersCountTwoAndSequencesNone) {
    struct Case {
        std::string line;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\u4e2d\u6587", 4},              // CJK ideographs
        {"\uac00\uff21", 4},              // a Hangul syllable, a fullwidth A
        {"\u2193\u2191\u2192\u2190", 8},  // the help line's arrows, wide in CJK fonts
        {"\x1b[2m\u2193\x1b[0m ", 3},     // styles take no room
        {"\x1b[1;34mx\x1b[0m", 1},
        {"a\tb", 10},             // a tab may reach eight columns
        {"\xff", 2},              // shown as U+FFFD, ambiguous
        {"\xed", 2},              // a cut-off sequence is U+FFFD too, whatever its bytes would have said
        {"\xed\x9a\xed", 6},      // three bytes that are no character, one U+FFFD each
        {"\x1b\u4e2d", 2},        // an ESC that begins no sequence is dropped alone
        {"\x1b[\u4e2dm", 3},      // a CSI broken by a character ends before it
        {"a\x1b ", 2},            // an ESC with only intermediate bytes after it begins no sequence
        {"\x1b[1 qab", 2},        // a CSI's intermediate bytes are part of it
        {"\xf0\x9f\x98\x80", 2},  // an emoji
        {"\u00e9", 2},            // Latin-1 letters are ambiguous too
        // Every ambiguous character counts two, as a CJK code page or glibc's wcwidth may draw it: pinyin
        // letters and tone marks, Latin and IPA letters, the euro sign, superscripts, circled numbers.
        {"\u0101\u01ce\u01d0\u01d2\u01d4\u01d6\u01dc", 14},
        {"\u02c7\u02c9\u02ca\u02cb\u0251\u0261\u0127", 14},
        {"\u20ac\u00b2\u2074\u3248\u324f", 10},
        {"a\u0300\ufe00", 1},  // save the ambiguous combining marks, which join the character before them
        // Wide symbols, the Yijing hexagrams, Tangut and a Kana supplement.
        {"\u2b50\u2b55\u2b1b\u2b1c\u4dc0\U00017000\U0001b100", 14},
        {"e\u0301\u20dd", 1},         // combining and enclosing marks join the character before them
        {"a\u200b\u2060\ufeffb", 2},  // so do format characters
        {"\u00ad", 2},                // save the soft hyphen, which terminals show
        {"\u2600\ufe0f", 2},          // and U+FE0F, after which terminals may draw an emoji wide
        {"\x1b[2mUse the arrow keys to navigate:\x1b[0m \x1b[2m\u2193\x1b[0m \x1b[2m\u2191\x1b[0m "
         "\x1b[2m\u2192\x1b[0m \x1b[2m\u2190\x1b[0m ",
         44},
    };
    for (const Case& c : cases) { EXPECT_EQ(displayWidth(c.line, Os::kPosix), c.width) << c.line; }
}

// A Windows console gives each mark and format character a cell of its own.
TEST(TermWidth, MarksTakeACellOnWindows) {
    struct Case {
        std::string line;
        std::size_t posix, windows;
    } cases[] = {
        {"e\u0301\u20dd", 1, 3}, {"a\u200b\u2060\ufeffb", 2, 5}, {"\U0001F468\u200d\U0001F469", 4, 5},
        {"\u4e2d\u2b50a", 5, 5}, {"\U00010000\U0001F468", 3, 4},  // a character beyond 16 bits is two units,
                                                                  // two cells there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayWidth(c.line, Os::kPosix), c.posix) << c.line;
        EXPECT_EQ(displayWidth(c.line, Os::kWindows), c.windows) << c.line;
    }
    EXPECT_EQ(cutToColumns("e\u0301x", 1, Os::kWindows), "e");
    EXPECT_EQ(cutToColumns("e\u0301x", 2, Os::kWindows), "e\u0301");
}

TEST(TermWidth, CutKeepsWholeCharactersAndEndsTheStyle) {
    struct Case {
        std::string line;
        std::size_t columns;
        std::string cut;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"\u4e2d\u6587\u5b57", 5, "\u4e2d\u6587"},  // a wide character never half shown
        {"\u4e2d\u6587\u5b57", 6, "\u4e2d\u6587\u5b57"},
        {"  > \x1b[4mabcdef\x1b[0m", 7, "  > \x1b[4mabc\x1b[0m"},
        {"  > \x1b[4mabc\x1b[0m", 7, "  > \x1b[4mabc\x1b[0m"},  // fits: bytes unchanged
        {"ab\x1b[2mcd\x1b[0m", 2, "ab"},                        // a style with nothing left is dropped
        {"\x1b[2mab\x1b[0m cd", 3, "\x1b[2mab\x1b[0m "},
        {"\x1b[2mab\x1b[0m cd", 4, "\x1b[2mab\x1b[0m c"},
        {"\x1b[1mab\x1b[4mcd\x1b[0m", 3, "\x1b[1mab\x1b[4mc\x1b[0m"},
        {"a\xffz", 2, "a"},
        {"e\u0301x", 1, "e\u0301"},  // a mark stays with its character
        {"\u2b50\u0301x", 2, "\u2b50\u0301"},
        {"\u2b50\u0301x", 1, ""},
        {"ab\x1b[4m\u200b", 2, "ab\x1b[4m\u200b"},  // fits: bytes unchanged
        {"\xed\x9a\xed\xdf", 2, "\xed"},            // bytes that are no character: U+FFFD each
        // An ESC that begins no sequence takes no column, and the character after it keeps its own, as on a
        // console, which shows it.
        {"\x1b\u2e38x", 1, "\x1b\u2e38\x1b[0m"},
        {"a\x1b\u4e2dxy", 3, "a\x1b\u4e2d\x1b[0m"},
    };
    for (const Case& c : cases) {
        std::string cut = cutToColumns(c.line, c.columns, Os::kPosix);
        EXPECT_EQ(cut, c.cut) << c.line << " at " << c.columns;
        EXPECT_LE(displayWidth(cut, Os::kPosix), c.columns);
    }
}

// A line fits when it leaves the last column free: one that reaches it may wrap to a second row.
TEST(TermWidth, LinesFitLeavingTheLastColumnFree) {
    struct Case {
        std::vector<std::string> lines;
        std::size_t columns;
        bool fit;
    } cases[] = {
        {{"abc"}, 4, true},
        {{"abc"}, 3, false},
        {{"abc"}, 0, true},  // an unknown width
        {{"\u4e2d\u6587"}, 5, true},
        {{"\u4e2d\u6587"}, 4, false},
        {{"a", "\u4e2d\u6587", ""}, 4, false},  // one line too wide is enough
        {{"\x1b[4mab\x1b[0m"}, 3, true},
        {{}, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesFit(c.lines, c.columns, Os::kPosix), c.fit)
            << (c.lines.empty() ? "" : c.lines.front()) << " at " << c.columns;
    }
}

TEST(TermWidth, RowsAfterResizeCountTheRowsEachDrawnLineTakes) {
    const std::vector<std::string> lines{"", std::string(10, 'x'), std::string(25, 'y'), "中文中文中文"};
    EXPECT_EQ(rowsAfterResize(lines, 80, 80, Os::kPosix), 4u);
    EXPECT_EQ(rowsAfterResize(lines, 80, 0, Os::kPosix), 4u);
    EXPECT_EQ(rowsAfterResize(lines, 80, 12, Os::kPosix), 1u + 1u + 3u + 1u);
    EXPECT_EQ(rowsAfterResize(lines, 80, 10, Os::kPosix), 1u + 1u + 3u + 2u);
    // Drawn at 20 columns, every line was cut to 19.
    EXPECT_EQ(rowsAfterResize(lines, 20, 10, Os::kPosix), 1u + 1u + 2u + 2u);
}

// A terminal that reflows draws ambiguous characters one column wide in a UTF-8 locale: counting them two
// would move up past the frame and erase the rows above it.
TEST(TermWidth, RowsAfterResizeCountAmbiguousCharactersAtTheirNarrowest) {
    const std::string help = "Use the arrow keys to navigate: ↓ ↑ → ←";  // 39 columns at one each
    const std::string pinyin = "  > zhōngwén-pīnyīn-ǎǐǒǔǖǘǚǜ";           // 28
    const std::string superscripts = "    ¹²³⁴¹²³⁴¹²³⁴¹²³⁴¹²³⁴¹²³⁴";     // 28
    struct Case {
        std::vector<std::string> lines;
        std::size_t drawnColumns, columns, rows;
    };
    const std::vector<Case> cases{
        {{help}, 80, 40, 1},
        {{help}, 80, 36, 2},
        {{help}, 80, 39, 1},
        {{help}, 80, 20, 2},
        {{help}, 80, 19, 3},
        {{pinyin}, 80, 28, 1},
        {{pinyin}, 80, 27, 2},
        {{superscripts}, 80, 14, 2},
        {{superscripts}, 80, 13, 3},
        // Cut to 39 columns as counted generously (the arrows two each): "…navigate: ↓ ↑ ", 36 at one each.
        {{help}, 40, 36, 1},
        {{help}, 40, 35, 2},
        // Drawn wide by glibc as by the count, the circled numbers and the Yijing hexagrams keep two.
        {{"㉈㉈㉈㉈㉈"}, 80, 9, 2},
        {{"䷀䷀䷀䷀䷀"}, 80, 9, 2},
        {{"中文中文中文", "\u00e9\u0301\u0301x"}, 80, 2, 6 + 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowsAfterResize(c.lines, c.drawnColumns, c.columns, Os::kPosix), c.rows)
            << c.lines.front() << " drawn at " << c.drawnColumns << ", now " << c.columns;
    }
}

#ifndef _WIN32
// The C library's widths, which the Windows runtime does not have: the width tables against the C library's
// wcwidth, which terminals such as tmux draw by: no character may take more columns there than the list
// counts, or its rows would wrap; nor fewer than its narrowest count, or a redraw after a resize would move
// up past the frame. Calls check(text, drawn) for each character glibc's wcwidth gives a width in a UTF-8
// locale; returns how many of them check found wrong.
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

TEST(TermWidth, NoCharacterIsDrawnByGlibcWiderThanCounted) {
    EXPECT_EQ(wrongAgainstGlibc([](const std::string& text, std::size_t drawn) {
                  return drawn == 0 || drawn <= displayWidth(text, Os::kPosix);
              }),
              0);
}

TEST(TermWidth, NoCharacterIsDrawnByGlibcNarrowerThanItsNarrowestCount) {
    EXPECT_EQ(wrongAgainstGlibc([](const std::string& text, std::size_t drawn) {
                  return drawn >= narrowestDisplayWidth(text, Os::kPosix);
              }),
              0);
}

#endif

}  // namespace
}  // namespace vorlan

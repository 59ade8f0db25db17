// Classes of characters from the Unicode Character Database. The tables are generated into
// unicode_tables.cpp by scripts/gen_unicode_tables.sh, which says how each class is drawn from the data.
#pragma once

#include <algorithm>
#include <span>

namespace vorlan {

struct CodeRange {
    char32_t first, last;
};

// The data's version, as its files name it.
extern const char kUnicodeVersion[];

// Two columns on a terminal: East Asian wide and fullwidth, and the ambiguous characters that CJK code
// pages and fonts draw wide.
extern const std::span<const CodeRange> kWide;
// No column of their own: combining marks and format characters.
extern const std::span<const CodeRange> kZeroWidth;
// Format characters (general category Cf): invisible, yet part of the text.
extern const std::span<const CodeRange> kFormat;

// Whether c lies in one of the ascending ranges.
inline bool inRanges(std::span<const CodeRange> ranges, char32_t c) {
    auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                  [](char32_t value, const CodeRange& range) { return value < range.first; });
    return after != ranges.begin() && c <= std::prev(after)->last;
}

}  // namespace vorlan

// Classes of characters from the Unicode Character Database.
#pragma once

// The tables are generated into unicode_tables.cpp by scripts/gen_unicode_tables.sh, which says how each
// class is drawn from the data.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>

namespace vorlan {

struct CodeRange {
    char32_t first, last;
};

// Code points that take `columns` on a terminal, 0 or 2.
struct WidthRange {
    char32_t first, last;
    unsigned char columns;  // as counted, generously
    unsigned char fewest;   // the fewest a terminal may draw
};

// The data's version, as its files name it.
extern const char kUnicodeVersion[];

// Ascending; a code point in none of them takes one column, on every terminal. Counted two: East Asian
// wide and fullwidth, and the ambiguous characters but combining marks, which CJK code pages, fonts and
// terminal settings draw wide. Counted none: combining marks and format characters. The fewest: one for
// the ambiguous characters (as a UTF-8 locale's wcwidth has them, the few it draws wide aside), none for
// what may join the character before it.
extern const std::span<const WidthRange> kWidths;
// Format characters (general category Cf): invisible, yet part of the text.
extern const std::span<const CodeRange> kFormat;
// Default-ignorable characters (Default_Ignorable_Code_Point): shown as nothing where they are not
// supported, such as zero-width characters, fillers, variation selectors and tags.
extern const std::span<const CodeRange> kDefaultIgnorable;

// The range of the ascending `ranges` that holds c, or nullptr.
template <typename Range>
const Range* rangeHolding(std::span<const Range> ranges, char32_t c) {
    auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                  [](char32_t value, const Range& range) { return value < range.first; });
    return after != ranges.begin() && c <= std::prev(after)->last ? &*std::prev(after) : nullptr;
}

// Whether c lies in one of the ascending ranges.
inline bool inRanges(std::span<const CodeRange> ranges, char32_t c) {
    return rangeHolding(ranges, c) != nullptr;
}

// Columns a terminal gives c by the data: 0, 1 or 2.
inline std::size_t unicodeColumns(char32_t c) {
    const WidthRange* range = rangeHolding(kWidths, c);
    return range ? range->columns : 1;
}

// The fewest columns a terminal may give c: 0, 1 or 2.
inline std::size_t narrowestUnicodeColumns(char32_t c) {
    const WidthRange* range = rangeHolding(kWidths, c);
    return range ? range->fewest : 1;
}

}  // namespace vorlan

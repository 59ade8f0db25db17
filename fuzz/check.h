// Shared by the fuzz targets: a property check that reports itself before aborting, so libFuzzer keeps
// the input, and the white-space set and well-formed UTF-8 written out afresh rather than taken from the
// code under test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

// UTF-8 of every white-space character: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
inline constexpr std::string_view kSpaces[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// None of these encodings begins with a continuation byte, so wherever one occurs in a byte string it is
// that character: plain substring tests decide white space even amid invalid UTF-8.
inline bool containsSpace(std::string_view text) {
    for (std::string_view space : kSpaces) {
        if (text.find(space) != std::string_view::npos) { return true; }
    }
    return false;
}

inline std::size_t leadingSpace(std::string_view text) {
    for (std::string_view space : kSpaces) {
        if (text.starts_with(space)) { return space.size(); }
    }
    return 0;
}

inline std::size_t trailingSpace(std::string_view text) {
    for (std::string_view space : kSpaces) {
        if (text.ends_with(space)) { return space.size(); }
    }
    return 0;
}

// Length of the well-formed UTF-8 sequence at the start of text, 0 if there is none (Unicode's table of
// well-formed byte sequences: no over-long forms, no surrogates, nothing above U+10FFFF).
inline std::size_t wellFormedLength(std::string_view text) {
    auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x100u; };
    auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    unsigned b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
    if (b0 <= 0x7F) { return 1; }
    if (in(b0, 0xC2, 0xDF)) { return in(b1, 0x80, 0xBF) ? 2 : 0; }
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    if (in(b0, 0xE0, 0xEF)) { return in(b1, lo, hi) && in(b2, 0x80, 0xBF) ? 3 : 0; }
    lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (in(b0, 0xF0, 0xF4)) { return in(b1, lo, hi) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0; }
    return 0;
}

inline std::string_view asText(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz

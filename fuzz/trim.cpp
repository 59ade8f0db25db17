// White-space trimming and the UTF-8 decoding under it, on arbitrary bytes. Trimming must remove exactly
// the white-space characters at either end, so its result is fixed by the bytes alone and trimming again
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "text.h"

namespace {

std::string_view expectedTrim(std::string_view text) {
    while (std::size_t len = fuzz::leadingSpace(text)) { text.remove_prefix(len); }
    while (std::size_t len = fuzz::trailingSpace(text)) { text.remove_suffix(len); }
    return text;
}

// Length of the well-formed UTF-8 sequence at the start of text, 0 if there is none (Unicode's table of
// well-formed byte sequences: no over-long forms, no surrogates, nothing above U+10FFFF).
std::size_t wellFormedLength(std::string_view text) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::asText(data, size);

    std::string trimmed = vorlan::trimSpace(input);
    FUZZ_CHECK(trimmed == expectedTrim(input));
    FUZZ_CHECK(fuzz::leadingSpace(trimmed) == 0 && fuzz::trailingSpace(trimmed) == 0);
    FUZZ_CHECK(vorlan::trimSpace(trimmed) == trimmed);

    for (std::size_t pos = 0; pos < size; ++pos) {
        char32_t c = 0;
        std::size_t len = vorlan::decodeUtf8(input, pos, c);
        FUZZ_CHECK(len == wellFormedLength(input.substr(pos)));
        if (len == 0) { continue; }
        std::string encoded;
        vorlan::appendUtf8(encoded, c);
        FUZZ_CHECK(encoded == input.substr(pos, len));
        FUZZ_CHECK(vorlan::isSpace(c) == (fuzz::leadingSpace(encoded) == len));
    }
    return 0;
}

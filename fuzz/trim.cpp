// White-space trimming and the UTF-8 decoding under it, on arbitrary bytes. Trimming must remove exactly
// the white-space characters at either end, so its result is fixed by the bytes alone and trimming again
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "text.h"
#include "text_encoding.h"

namespace {

std::string_view expectedTrim(std::string_view text) {
    while (std::size_t len = fuzz::leadingSpace(text)) { text.remove_prefix(len); }
    while (std::size_t len = fuzz::trailingSpace(text)) { text.remove_suffix(len); }
    return text;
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
        FUZZ_CHECK(len == fuzz::wellFormedLength(input.substr(pos)));
        if (len == 0) { continue; }
        std::string encoded;
        vorlan::appendUtf8(encoded, c);
        FUZZ_CHECK(encoded == input.substr(pos, len));
        FUZZ_CHECK(vorlan::isSpace(c) == (fuzz::leadingSpace(encoded) == len));
    }
    return 0;
}

#include "escaped_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text.h"
#include "text_encoding.h"

namespace vorlan {

namespace {

bool isControlByte(unsigned char b) {
    return b < 0x20 || b == 0x7F || b == 0xC2;
}

// Whether a byte of `text` is C0 or DEL, or 0xC2, with which every C1 character begins. The list shows
// every group's name through this, so it looks at eight bytes at once: for a word w, (w - n * ones) & ~w
// & highs is non-zero exactly when a byte of w is below n (n <= 0x80), and a byte equal to b is a zero
// byte of w ^ (b * ones).
bool mayHoldControl(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    auto hasByteBelow = [](std::uint64_t w, std::uint64_t n) { return ((w - n * ones) & ~w & highs) != 0; };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + at, 8);
        if (hasByteBelow(w, 0x20) || hasByteBelow(w ^ (0x7F * ones), 1) ||
            hasByteBelow(w ^ (0xC2 * ones), 1)) {
            return true;
        }
    }
    return std::any_of(text.begin() + at, text.end(), [](char b) { return isControlByte(b); });
}

std::string escaped(std::string_view text, bool strayBytes) {
    if (!strayBytes && !mayHoldControl(text)) { return std::string(text); }
    std::string shown;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        std::size_t len = decodeUtf8(text, pos, c);
        char escape[8];
        if (len == 0 && strayBytes) {
            // A byte that is no character: raw, 0x80-0x9F are C1 controls to a terminal in an 8-bit mode.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[pos]));
            shown += escape;
            len = 1;
        } else if (len != 0 && isControl(c)) {
            std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
            shown += escape;
        } else {
            len = std::max<std::size_t>(len, 1);
            shown += text.substr(pos, len);
        }
        pos += len;
    }
    return shown;
}

}  // namespace

std::string withControlsEscaped(std::string_view text) {
    return escaped(text, false);
}

std::string withControlsAndStrayBytesEscaped(std::string_view text) {
    return escaped(text, true);
}

}  // namespace vorlan

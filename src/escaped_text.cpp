#include "escaped_text.h"

#include <algorithm>
#include <cstdio>

#include "text.h"
#include "text_encoding.h"

namespace vorlan {

namespace {

std::string escaped(std::string_view text, bool strayBytes) {
    // Most names hold no control: C0 and DEL are those bytes, C1 characters all begin with 0xC2.
    if (!strayBytes && std::none_of(text.begin(), text.end(), [](char b) {
            auto u = static_cast<unsigned char>(b);
            return u < 0x20 || u == 0x7F || u == 0xC2;
        })) {
        return std::string(text);
    }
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

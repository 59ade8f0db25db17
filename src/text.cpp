#include "text.h"

#include <algorithm>
#include <cstdio>

#include "unicode_tables.h"

namespace vorlan {

bool isSpace(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) { return true; }
    if (c >= 0x2000 && c <= 0x200A) { return true; }
    switch (c) {
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return false;
    }
}

std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) { return 1; }
    if (lead >= 0xC2 && lead <= 0xDF) { return 2; }
    if (lead >= 0xE0 && lead <= 0xEF) { return 3; }
    if (lead >= 0xF0 && lead <= 0xF4) { return 4; }
    return 0;
}

std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& c) {
    if (pos >= text.size()) { return 0; }
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    std::size_t len = utf8SequenceLength(b0);
    if (len == 0) { return 0; }
    if (len == 1) {
        c = b0;
        return 1;
    }
    static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};  // below these a form is over-long
    char32_t min = kLowest[len];
    c = b0 & (0x7F >> len);
    if (pos + len > text.size()) { return 0; }
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) { return 0; }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) { return 0; }
    return len;
}

std::size_t characterAt(std::string_view text, std::size_t pos, char32_t& c) {
    if (std::size_t length = decodeUtf8(text, pos, c)) { return length; }
    c = 0xFFFD;
    return 1;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        std::size_t len = decodeUtf8(text, pos, c);
        if (len == 0) { return false; }
        pos += len;
    }
    return true;
}

std::string utf8FromUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            c = fromSurrogatePair(units[i], units[i + 1]);
            ++i;
        }
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Bytes at `pos` that begin a character yet break off before its end, by the well-formed ranges of UTF-8
// (the second byte's range depends on the first); 1 when the first byte begins none.
std::size_t brokenCharacterLength(std::string_view text, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    std::size_t length = utf8SequenceLength(lead);
    if (length == 0) { return 1; }
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    std::size_t i = 1;
    for (; i < length && pos + i < text.size(); ++i) {
        unsigned char b = byte(pos + i);
        if (i == 1 ? b < low || b > high : (b & 0xC0) != 0x80) { break; }
    }
    return i;
}

// The value of the surrogate whose three bytes are at `pos`, or 0.
char16_t encodedSurrogate(std::string_view text, std::size_t pos) {
    if (pos + 3 > text.size()) { return 0; }
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || (byte(2) & 0xC0) != 0x80) { return 0; }
    return static_cast<char16_t>(0xD000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        if (std::size_t length = decodeUtf8(text, pos, c)) {
            pos += length;
            if (c < 0x10000) {
                out += static_cast<char16_t>(c);
            } else {
                out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
        } else if (char16_t surrogate = encodedSurrogate(text, pos)) {
            out += surrogate;
            pos += 3;
        } else {
            out += u'\xFFFD';
            pos += brokenCharacterLength(text, pos);
        }
    }
    return out;
}

std::string trimSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c;
        std::size_t len = decodeUtf8(text, begin, c);
        if (len == 0 || !isSpace(c)) { break; }
        begin += len;
    }
    // Walk forward to find the end of the last non-space character: UTF-8 cannot be decoded backwards
    // reliably when invalid bytes are mixed in.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        char32_t c;
        std::size_t len = decodeUtf8(text, pos, c);
        bool space = len != 0 && isSpace(c);
        if (len == 0) { len = 1; }
        pos += len;
        if (!space) { end = pos; }
    }
    return std::string(text.substr(begin, end - begin));
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') { c = static_cast<char>(c - 'A' + 'a'); }
    }
    return out;
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool hasControlFormatIgnorableOrStrayByte(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        std::size_t len = decodeUtf8(text, pos, c);
        if (len == 0 || isControl(c) || inRanges(kFormat, c) || inRanges(kDefaultIgnorable, c)) {
            return true;
        }
        pos += len;
    }
    return false;
}

bool hasControlOrIgnorable(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        std::size_t len = decodeUtf8(text, pos, c);
        if (len != 0 && (isControl(c) || inRanges(kDefaultIgnorable, c))) { return true; }
        pos += std::max<std::size_t>(len, 1);
    }
    return false;
}

Error textFromFile(std::string_view bytes, std::string& text) {
    text.clear();
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kLittleEndianMark = "\xFF\xFE",
                               kBigEndianMark = "\xFE\xFF";
    std::string decoded;
    bool little = bytes.starts_with(kLittleEndianMark), marked = true, cut = false;
    if (bytes.starts_with(kUtf8Mark)) {
        decoded = bytes.substr(kUtf8Mark.size());
    } else if (little || bytes.starts_with(kBigEndianMark)) {
        bytes.remove_prefix(2);
        // `copy /a` appends its one-byte end-of-file mark to UTF-16 text as to any other; it is that mark,
        // and no second one is taken off the text.
        cut = bytes.size() % 2 != 0 && bytes.ends_with('\x1a');
        if (cut) { bytes.remove_suffix(1); }
        if (bytes.size() % 2 != 0) { return "not valid UTF-16 text: an odd number of bytes"; }
        std::u16string units;
        units.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            auto byte = [&](std::size_t at) {
                return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]));
            };
            units += little ? char16_t(byte(i) | byte(i + 1) << 8) : char16_t(byte(i) << 8 | byte(i + 1));
        }
        for (std::size_t i = 0; i < units.size(); ++i) {
            bool paired = isHighSurrogate(units[i]) && i + 1 < units.size() && isLowSurrogate(units[i + 1]);
            if (paired) {
                ++i;
            } else if (isHighSurrogate(units[i]) || isLowSurrogate(units[i])) {
                return "not valid UTF-16 text: an unpaired surrogate at byte " + std::to_string(2 + 2 * i);
            }
        }
        decoded = utf8FromUtf16(units);
    } else {
        decoded = bytes;
        marked = false;
    }
    // A writer that encodes text already beginning with U+FEFF puts its own mark before it: both go, in
    // either encoding. A third is part of the text.
    if (decoded.starts_with(kUtf8Mark)) { decoded.erase(0, kUtf8Mark.size()); }
    // No text holds a NUL, which no environment can carry; UTF-16 read without its mark has one in every
    // ASCII character, and a file a crash left filled with zeros nothing else.
    if (std::size_t at = decoded.find('\0'); at != std::string::npos) {
        if (marked) { return "holds a NUL character"; }
        return "holds a NUL byte at byte " + std::to_string(at) +
               " (UTF-16 without a byte-order mark, or a file filled with zeros?)";
    }
    // `copy /a` and `copy a+b c` end what they write with the DOS end-of-file mark, which ends the text.
    if (!cut && decoded.ends_with('\x1a')) { decoded.pop_back(); }
    text = std::move(decoded);
    return {};
}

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

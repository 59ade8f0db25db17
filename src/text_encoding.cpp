/*
 * Decodes and encodes UTF-8 and converts it to and from UTF-16. decodeUtf8 is the strict core: the
 * validity check, characterAt and utf16FromUtf8 go through it and differ in what they do when it
 * returns 0. The encoder appendUtf8 checks nothing, which lets utf8FromUtf16 write an unpaired
 * surrogate as three bytes that utf16FromUtf8 then recognises and turns back.
 */
#include "text_encoding.h"

namespace vorlan {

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
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, len is 3 and the mask 0x0F,
    // so c goes 0x2, 0x82, 0x20AC. From here on c may hold a partial value even when 0 is
    // returned.
    c = b0 & (0x7F >> len);
    // This must come before the loop, which reads len - 1 further bytes without a bounds check.
    if (pos + len > text.size()) { return 0; }
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) { return 0; }
        c = (c << 6) | (b & 0x3F);
    }
    // Well-shaped bytes can still be no character: E0 80 80 is over-long, ED A0 80 gives the
    // surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (c < min || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) { return 0; }
    return len;
}

std::size_t characterAt(std::string_view text, std::size_t pos, char32_t& c) {
    if (std::size_t length = decodeUtf8(text, pos, c)) { return length; }
    c = 0xFFFD;
    return 1;
}

// A surrogate value is not refused but takes the three-byte branch: 0xD800 becomes ED A0 80.
// utf8FromUtf16 relies on this.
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
    // Three bytes a unit is the upper bound: a lone unit needs at most three, and a pair needs
    // four for its two units.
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
    // E0 and F0 raise the lower bound to shut out over-long forms; ED and F4 lower the upper bound
    // to shut out surrogates and values above U+10FFFF. So E2 82 followed by 'A' counts 2, but E0
    // 80 counts 1.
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
    // ED A0 80 gives 0xD800 and ED BF BF gives 0xDFFF, so a real surrogate is never 0 and 0 is
    // free to mean none.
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
                // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its low ten
                // bits 0x200 give 0xDE00.
                out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
        } else if (char16_t surrogate = encodedSurrogate(text, pos)) {
            // Surrogates are tried before the fallback, which would turn their three bytes into
            // three U+FFFD.
            out += surrogate;
            pos += 3;
        } else {
            out += u'\xFFFD';
            pos += brokenCharacterLength(text, pos);
        }
    }
    return out;
}

}  // namespace vorlan

/*
 * Sorts code points into white space and controls, and builds trimming, ASCII lower-casing and two
 * scans for invisible characters. The trimmer and the scans walk the text with decodeUtf8, whose
 * length of 0 marks bytes that form no valid character: trimming keeps them, one scan reports them
 * and the other steps over them.
 */
#include "text.h"

#include <algorithm>

#include "text_encoding.h"
#include "unicode_tables.h"

namespace vorlan {

// No member lies above U+3000, so a single UTF-16 unit can be tested too: half a surrogate pair
// never matches.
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
        // The length is tested first because a failed decode may leave c unset.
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
        // A stray byte returns at once, so len is at least 1 whenever pos advances.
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
        // A length of 0 must still move one byte on, or the loop would never end.
        pos += std::max<std::size_t>(len, 1);
    }
    return false;
}

}  // namespace vorlan

// UTF-8 and UTF-16: characters decoded and encoded, validity, and the conversions both ways.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan {

// The bytes of the UTF-8 character that begins with `lead`: 1 to 4, or 0 for a byte that begins none (a
// continuation byte, or one that only over-long or out-of-range forms begin with).
std::size_t utf8SequenceLength(unsigned char lead);

// Decodes one UTF-8 character at `pos`. Returns its length in bytes, or 0 when the bytes there are not
// valid UTF-8 (callers then take a single byte as an ordinary, non-space character).
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& c);

void appendUtf8(std::string& out, char32_t c);
// The length of the character at `pos`, at least one byte: where the bytes are no character, one byte,
// and c is U+FFFD, as a terminal shows them.
std::size_t characterAt(std::string_view text, std::size_t pos, char32_t& c);

// Whether every byte belongs to a valid UTF-8 character (surrogates and overlong forms are not).
bool isValidUtf8(std::string_view text);

// The two halves of a UTF-16 surrogate pair.
constexpr bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
// The character a high and a low surrogate stand for together.
constexpr char32_t fromSurrogatePair(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

// UTF-16 as UTF-8. An unpaired surrogate becomes the three bytes that would encode its value, which no
// UTF-8 reader accepts: two different texts then stay different instead of both turning into U+FFFD, and
// utf16FromUtf8 gives the surrogate back.
std::string utf8FromUtf16(std::u16string_view units);
// UTF-8 as UTF-16, the reverse of utf8FromUtf16: the three bytes of a surrogate's value become that
// surrogate again, so a name or an environment entry read from the system goes back to it unchanged.
// Other bytes that are no UTF-8 become U+FFFD, one for each longest start of a character that breaks off
// or for each byte that begins none.
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace vorlan

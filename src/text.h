#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error.h"

namespace vorlan {

// The white-space set every reader and trimmer uses; U+FEFF and U+200B are deliberately not in it.
bool isSpace(char32_t c);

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
// C0, DEL and C1: the characters a terminal or console acts on instead of showing.
bool isControl(char32_t c);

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

// Removes leading and trailing white space; invalid UTF-8 is kept as non-space.
std::string trimSpace(std::string_view text);
// The text with the letters A to Z lower-cased and every other byte kept: how Windows and npm compare the
// names of variables, extensions and devices.
std::string asciiLower(std::string_view text);

// Whether the text holds a character that is invisible yet not white space: a control character (C0, DEL
// or C1), a format character (general category Cf) or a default-ignorable one; or bytes that are no UTF-8
// character at all, which reach a program that reads its environment as text (claude) replaced.
bool hasControlFormatIgnorableOrStrayByte(std::string_view text);
// Whether the text holds a control character (C0, DEL, C1) or a default-ignorable character (a zero-width
// space, a Hangul filler, a variation selector, a byte-order mark...), with which a name would look like
// another or act on the terminal. Bytes that are no UTF-8 are not counted.
bool hasControlOrIgnorable(std::string_view text);

// A text file's bytes as UTF-8 text. After a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian,
// as Windows editors and PowerShell write) the rest is UTF-16 and is converted; the mark is dropped, and so
// is a UTF-8 one, and one U+FEFF that begins the text after either; anything else is taken as it stands,
// but for a DOS end-of-file mark (0x1A) that ends it, also one byte after UTF-16 text. Fails, saying why,
// when the UTF-16 is not valid or the text holds a NUL.
Error textFromFile(std::string_view bytes, std::string& text);

// The text with each control character (C0, DEL, C1) written as an escape such as \x1b or \u009b, so that
// a message quoting a refused name cannot act on the terminal.
std::string withControlsEscaped(std::string_view text);
// The same, and each byte that belongs to no UTF-8 character written as one such as \xb9: the name as
// typed, where U+FFFD would hide it.
std::string withControlsAndStrayBytesEscaped(std::string_view text);

}  // namespace vorlan

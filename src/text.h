#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Whether every byte belongs to a valid UTF-8 character (surrogates and overlong forms are not).
bool isValidUtf8(std::string_view text);

// UTF-16 as UTF-8. An unpaired surrogate becomes the three bytes that would encode its value, which no
// UTF-8 reader accepts: two different ones then stay different instead of both turning into U+FFFD.
std::string utf8FromUtf16(std::u16string_view units);

// Removes leading and trailing white space; invalid UTF-8 is kept as non-space.
std::string trimSpace(std::string_view text);

// Whether the text holds a character below U+0020 or U+007F. In UTF-8 those bytes stand for nothing else.
bool hasControlCharacter(std::string_view text);
// Whether the text holds a character that is invisible yet not white space: a control character (C0, DEL
// or C1) or a format character (general category Cf); or bytes that are no UTF-8 character at all, which
// reach a program that reads its environment as text (claude) replaced.
bool hasInvisibleCharacter(std::string_view text);

// The text with each control character (C0, DEL, C1) written as an escape such as \x1b or \u009b, so that
// a message quoting a refused name cannot act on the terminal.
std::string withControlsEscaped(std::string_view text);

}  // namespace vorlan

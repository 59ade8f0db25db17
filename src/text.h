// Characters by class: white space, controls and invisible characters; trimming, ASCII lower case.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// The white-space set every reader and trimmer uses; U+FEFF and U+200B are deliberately not in it.
bool isSpace(char32_t c);

// C0, DEL and C1: the characters a terminal or console acts on instead of showing.
bool isControl(char32_t c);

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

}  // namespace vorlan

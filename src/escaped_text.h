// Text quoted in a message, with its control characters written as escapes.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// The text with each control character (C0, DEL, C1) written as an escape such as \x1b or \u009b, so that
// a message quoting a refused name cannot act on the terminal.
std::string withControlsEscaped(std::string_view text);
// The same, and each byte that belongs to no UTF-8 character written as one such as \xb9: the name as
// typed, where U+FFFD would hide it.
std::string withControlsAndStrayBytesEscaped(std::string_view text);

}  // namespace vorlan

// A text file's bytes as UTF-8 text, by its byte-order mark: how key files are read.
#pragma once

#include <string>
#include <string_view>

#include "error.h"

namespace vorlan {

// Decodes a text file's bytes as UTF-8 text:
// - After a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian, as Windows editors and
//   PowerShell write) the rest is UTF-16 and is converted.
// - The mark is dropped, and so are a UTF-8 one and one U+FEFF that begins the text after either.
// - Bytes without a mark are taken as they stand.
// - A DOS end-of-file mark (0x1A) that ends the text is dropped; after UTF-16 text it may be one byte.
// - It fails, saying why, when the UTF-16 is not valid or the text holds a NUL.
Error textFromFile(std::string_view bytes, std::string& text);

}  // namespace vorlan

#include "file_text.h"

#include <string>
#include <utility>

#include "text_encoding.h"

namespace vorlan {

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

}  // namespace vorlan

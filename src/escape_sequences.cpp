/*
 * Finds an escape sequence's length by scanning forward from its ESC.
 */
#include "escape_sequences.h"

namespace vorlan {

std::size_t escapeSequenceLength(std::string_view bytes, std::size_t escPos) {
    // False past the end, which stops both loops below.
    auto within = [&](std::size_t i, char low, char high) {
        return i < bytes.size() && bytes[i] >= low && bytes[i] <= high;
    };
    std::size_t i = escPos + 1;
    if (within(i, kCsiIntroducer, kCsiIntroducer)) {
        for (++i; within(i, 0x20, 0x3f); ++i) {}
        return (within(i, 0x40, 0x7e) ? i + 1 : i) - escPos;
    }
    for (; within(i, 0x20, 0x2f); ++i) {}
    // ESC ( B gives 3, but ESC ( cut off there gives 1.
    return within(i, 0x30, 0x7e) ? i + 1 - escPos : 1;
}

}  // namespace vorlan

#include "escape_sequences.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace vorlan {
namespace {

TEST(EscapeSequences, ASequenceIsTakenWholeAndNothingPastIt) {
    struct Case {
        std::string bytes;
        std::size_t escPos;
        std::size_t length;
    } cases[] = {
        {"\x1b[2K", 0, 4},       // EL
        {"\x1b[?25lx", 0, 6},    // DECTCEM, a private marker among the parameters
        {"\x1b[1;5A", 0, 6},     // a modified arrow
        {"\x1b[ q", 0, 4},       // an intermediate byte before the final one
        {"\x1b[@", 0, 3},        // the lowest final byte
        {"\x1b[2~", 0, 4},       // the highest
        {"ab\x1b[mcd", 2, 3},    // from the ESC on
        {"\x1b[", 0, 2},         // cut off at the end: the rest
        {"\x1b[12", 0, 4},       // cut off among its parameters
        {"\x1b[1\nx", 0, 3},     // broken by a line feed: it ends before it
        {"\x1b[1\x1b[A", 0, 3},  // broken by another ESC
        {"\x1b[1\x7f", 0, 3},    // DEL is no final byte
        {"\x1b(B", 0, 3},        // ESC, an intermediate, a final byte
        {"\0337", 0, 2},         // ESC and a final byte alone
        {"\x1bOA", 0, 2},        // SS3 is two bytes; what follows is text
        {"\x1b\x1b[A", 0, 1},    // an ESC that begins no sequence
        {"\x1b", 0, 1},          // nor does one at the end
        {"\x1b(", 0, 1},         // nor an intermediate with no final byte
        {"\x1b\x7f", 0, 1},      // nor DEL after an ESC
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeSequenceLength(c.bytes, c.escPos), c.length) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace vorlan

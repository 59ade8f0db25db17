// The translation of the list's escape sequences into console operations, on arbitrary bytes. Line
// control must never be swallowed by a broken sequence, and text never carries a control character, which
// the console would print as a glyph or act on (a backspace moves the cursor back, against the width count).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "text_encoding.h"
#include "win_console.h"

using vorlan::ConsoleOp;

namespace {

// A C0 control, DEL, or a C1 control in its UTF-8 form: the console is given the text as UTF-16, so the
// C1 ones arrive as characters too. Those in `allowed` do not count.
bool hasControl(std::string_view text, std::string_view allowed = {}) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 || b == 0x7F) && allowed.find(text[i]) == std::string_view::npos) { return true; }
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::asText(data, size);
    std::vector<ConsoleOp> ops = vorlan::translateVt(input);

    std::size_t textBytes = 0, returns = 0, feeds = 0, bells = 0;
    std::string textAndControls;  // what the console shows, with CR, LF and BEL in place
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const ConsoleOp& op = ops[i];
        FUZZ_CHECK(op.kind == ConsoleOp::kText || op.text.empty());
        switch (op.kind) {
            case ConsoleOp::kText:
                FUZZ_CHECK(!op.text.empty() && !hasControl(op.text));
                FUZZ_CHECK(i == 0 || ops[i - 1].kind != ConsoleOp::kText);  // one write per run of text
                textBytes += op.text.size();
                textAndControls += op.text;
                break;
            case ConsoleOp::kCursorUp:
            case ConsoleOp::kCursorDown:
                FUZZ_CHECK(op.n >= 1 && op.n <= 10000);
                break;
            case ConsoleOp::kSetStyle:
                FUZZ_CHECK(op.n == 1 || op.n == 2 || op.n == 4 || op.n == 32 || op.n == 34);
                break;
            case ConsoleOp::kCarriageReturn:
                ++returns;
                textAndControls += '\r';
                break;
            case ConsoleOp::kLineFeed:
                ++feeds;
                textAndControls += '\n';
                break;
            case ConsoleOp::kBell:
                ++bells;
                textAndControls += '\a';
                break;
            default:
                break;
        }
    }
    auto count = [&](char c) { return static_cast<std::size_t>(std::count(input.begin(), input.end(), c)); };
    FUZZ_CHECK(returns == count('\r') && feeds == count('\n') && bells == count('\a'));
    // A byte that is no character is shown as U+FFFD, three bytes; the text is whole characters.
    FUZZ_CHECK(textBytes + returns + feeds + bells <= 3 * size);
    FUZZ_CHECK(vorlan::isValidUtf8(textAndControls));
    if (!hasControl(input, "\r\n\a") && vorlan::isValidUtf8(input)) { FUZZ_CHECK(textAndControls == input); }
    return 0;
}

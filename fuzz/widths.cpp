// Display widths and cutting a line to the terminal's width, on arbitrary bytes and for both systems. A cut
// line must fit, be the start of the line (a style reset added at most), be the longest start that fits,
// and never end inside a UTF-8 character, which the terminal would show as a broken one. A console shows
// no more of a line than it was counted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "term_width.h"
#include "win_console.h"

namespace {

// Whether `end` falls inside a well-formed character of the line.
bool splitsCharacter(std::string_view line, std::size_t end) {
    for (std::size_t back = 1; back < 4 && back <= end; ++back) {
        if (fuzz::wellFormedLength(line.substr(end - back)) > back) { return true; }
    }
    return false;
}

// The start of the line that cutToColumns kept, without the reset it may add.
std::string_view keptStart(std::string_view line, std::string_view cut) {
    constexpr std::string_view kReset = "\x1b[0m";
    if (line.starts_with(cut)) { return cut; }
    FUZZ_CHECK(cut.ends_with(kReset));
    cut.remove_suffix(kReset.size());
    FUZZ_CHECK(line.starts_with(cut) && cut.find('\x1b') != std::string_view::npos);
    return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) { return 0; }
    std::size_t columns = data[0] % 64;
    std::string_view line = fuzz::asText(data + 1, size - 1);

    for (vorlan::Os os : {vorlan::Os::kPosix, vorlan::Os::kWindows}) {
        std::size_t width = vorlan::displayWidth(line, os);
        std::string cut = vorlan::cutToColumns(line, columns, os);
        std::string_view kept = keptStart(line, cut);
        FUZZ_CHECK(vorlan::displayWidth(cut, os) <= columns);
        FUZZ_CHECK(!splitsCharacter(line, kept.size()));
        if (width <= columns) { FUZZ_CHECK(cut == line); }
        // A style left on would reach whatever is written after a cut line.
        std::size_t lastEscape = cut.rfind('\x1b');
        if (width > columns && lastEscape != std::string::npos) {
            FUZZ_CHECK(cut.compare(lastEscape, 4, "\x1b[0m") == 0);
        }
        // Longest: what a wider cut keeps beyond this one does not fit (a tab takes eight columns).
        for (std::size_t wider : {columns + 1, columns + 2, columns + 8}) {
            std::string widerCut = vorlan::cutToColumns(line, wider, os);
            std::string_view widerKept = keptStart(line, widerCut);
            FUZZ_CHECK(widerKept.size() >= kept.size());
            if (widerKept.size() > kept.size()) { FUZZ_CHECK(vorlan::displayWidth(widerKept, os) > columns); }
        }
    }
    // What a Windows console shows of the line takes no more cells than the line was counted: the two
    // rules agree on where an escape sequence ends.
    std::string shown;
    for (const vorlan::ConsoleOp& op : vorlan::translateVt(line)) { shown += op.text; }
    FUZZ_CHECK(vorlan::displayWidth(shown, vorlan::Os::kWindows) <=
               vorlan::displayWidth(line, vorlan::Os::kWindows));
    // Windows gives a cell to each mark that POSIX terminals draw on the character before it.
    FUZZ_CHECK(vorlan::displayWidth(line, vorlan::Os::kWindows) >=
               vorlan::displayWidth(line, vorlan::Os::kPosix));
    return 0;
}

// The line prompt's reader is fuzzed; the prompt beside it in its unit reads standard input. These stand in
// for the calls it makes so that linking works without the platform layer, and trap, so a fuzzed function
// reaching the operating system shows as a crash.
#include "terminal.h"

namespace vorlan {

void writeStream(Stream, std::string_view) {
    __builtin_trap();
}
std::function<int()> lineInputReader() {
    __builtin_trap();
}
bool inputIsTerminal() {
    __builtin_trap();
}
bool readPromptAnswer(bool, const std::function<void()>&) {
    __builtin_trap();
}

}  // namespace vorlan

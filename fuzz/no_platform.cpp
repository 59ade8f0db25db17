// The line prompt's reader is fuzzed; the prompt beside it in its unit reads standard input. These stand in
// for the calls it makes so that linking works without the platform layer, and trap, so a fuzzed function
// reaching the operating system shows as a crash.
#include "terminal.h"

namespace vorlan {

void writeStream(Stream, std::string_view) {
    __builtin_trap();
}
std::function<LineInput()> lineInputReader() {
    __builtin_trap();
}
bool inputIsTerminal() {
    __builtin_trap();
}
PromptInput::PromptInput(bool) {
    __builtin_trap();
}
PromptInput::~PromptInput() {
    __builtin_trap();
}

}  // namespace vorlan

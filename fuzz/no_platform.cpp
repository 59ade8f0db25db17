// The line prompt's reader and the group-name rule are fuzzed; the prompt beside the reader reads standard
// input, and the key store beside the rule reads the configuration directory. These stand in for the calls
// they make so that linking works without the platform layer, and trap, so a fuzzed function reaching the
// operating system shows as a crash.
#include "files.h"
#include "process.h"
#include "terminal.h"

namespace vorlan {

// Read only by the key store's checks and paths for this system, which no fuzz target calls.
const Os kNativeOs = Os::kPosix;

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
std::string homeDir() {
    __builtin_trap();
}
Error readFile(const std::string&, std::string&, std::size_t) {
    __builtin_trap();
}
Error listDirectory(const std::string&, std::vector<DirEntry>&) {
    __builtin_trap();
}

}  // namespace vorlan

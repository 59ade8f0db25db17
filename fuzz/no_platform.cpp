// The line prompt's reader, the group-name rule and the environment rules are fuzzed; the prompt beside the
// reader reads standard input, the key store beside the rule reads the configuration directory, and the
// launcher beside the environment rules starts claude. These stand in for the calls they make so that
// linking works without the platform layer, and trap, so a fuzzed function reaching the operating system
// shows as a crash.
#include "files.h"
#include "process.h"
#include "report.h"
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
bool namesAnotherEntry(const std::string&) {
    __builtin_trap();
}
std::string systemRoot() {
    __builtin_trap();
}
std::vector<std::string> environmentEntries() {
    __builtin_trap();
}
std::optional<std::string> getEnv(const std::string&) {
    __builtin_trap();
}
Error findExecutable(const std::string&, std::string&) {
    __builtin_trap();
}
Error runChild(const ChildOptions&, ChildResult&) {
    __builtin_trap();
}
void fail(std::string_view, int) {
    __builtin_trap();
}
void endByInterrupt(int) {
    __builtin_trap();
}

}  // namespace vorlan

// The fuzzed functions do no I/O, but their units also hold commands that do. These stand in for the
// platform layer so that linking works without it, and trap, so a fuzzed function reaching the operating
// system shows as a crash.
#include "platform.h"

namespace vorlan {

const Os kNativeOs = Os::posix;

void writeOut(std::string_view) {
    __builtin_trap();
}
void writeErr(std::string_view) {
    __builtin_trap();
}
void exitProcess(int) {
    __builtin_trap();
}
std::string homeDir() {
    __builtin_trap();
}
Error makeDirs(const std::string&) {
    __builtin_trap();
}
Error readFile(const std::string&, std::string&) {
    __builtin_trap();
}
FileState fileState(const std::string&) {
    __builtin_trap();
}
Error writeFileAtomic(const std::string&, std::string_view) {
    __builtin_trap();
}
Error removeFile(const std::string&) {
    __builtin_trap();
}
Error listDirectory(const std::string&, std::vector<DirEntry>&) {
    __builtin_trap();
}
int readInputByte(InputBytes&) {
    __builtin_trap();
}
bool readWithoutEcho(const std::function<void()>&) {
    __builtin_trap();
}
bool enterRawInput() {
    __builtin_trap();
}
void leaveRawInput() {
    __builtin_trap();
}
Error readKeyPresses(std::vector<int>&) {
    __builtin_trap();
}
void writeTerminal(std::string_view) {
    __builtin_trap();
}
size_t terminalColumns() {
    __builtin_trap();
}

}  // namespace vorlan

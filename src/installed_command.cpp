#include "installed_command.h"

#include "npm.h"
#include "platform.h"
#include "text.h"

namespace vorlan {
namespace {

// The package's own program for this machine, put at the command's path in one rename, mode 0755.
Error placeNativeProgram(const std::string& package, const std::string& command) {
    const std::string platform = linuxPlatformName(kElfMachine);
    if (platform.empty()) {
        return command + " is not a program for this system, and the package holds none";
    }
    const std::string native = joinPath(kNativeOs, {package, "native", "vorlan-" + platform});
    const std::string lacking = command + " is not a program for " + platform + ", and ";
    std::string program;
    if (Error error = readFile(native, program, kProgramFileLimit)) {
        return lacking + "the package has no native/vorlan-" + platform + ": " + error.text();
    }
    if (elfMachine(program) != kElfMachine) { return lacking + "neither is " + native; }
    if (Error error = writeFileAtomic(command, program, FileMode::kProgram)) {
        return lacking + "putting " + native + " in its place failed: " + error.text();
    }
    return {};
}

Error checkRuns(const std::string& command) {
    ChildOptions options{
        .program = command, .args = {command, "version"}, .nullInput = true, .captureOutput = true};
    ChildResult result;
    Error error = runChild(options, result);
    if (!error) { error = result.exitFailure; }
    if (error) { return command + " version: " + error.text(); }
    for (std::size_t at = 0; at < result.out.size();) {
        std::size_t end = result.out.find('\n', at);
        if (result.out.compare(at, 15, "vorlan version ") == 0) { return {}; }
        at = end == std::string::npos ? result.out.size() : end + 1;
    }
    return command + " version printed no \"vorlan version\" line";
}

}  // namespace

Error ensureInstalledCommandRuns(const std::string& npm) {
    // The Windows program at the bin path is Windows' own, whatever npm did with scripts.
    if (kNativeOs == Os::kWindows) { return {}; }
    std::string root;
    if (Error error = npmGlobalRoot(npm, root)) { return error; }
    const std::string package = joinPath(kNativeOs, {root, "vorlan"});
    const std::string command = joinPath(kNativeOs, {package, "bin", "vorlan.exe"});
    std::string content;
    if (Error error = readFile(command, content, kProgramFileLimit)) { return error; }
    if (elfMachine(content) != kElfMachine) {
        if (Error error = placeNativeProgram(package, command)) { return error; }
    }
    return checkRuns(command);
}

}  // namespace vorlan

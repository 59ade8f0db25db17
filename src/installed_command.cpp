#include "installed_command.h"

#include "files.h"
#include "npm.h"
#include "paths.h"
#include "process.h"
#include "text.h"
#include "version.h"

namespace vorlan {
namespace {

// A word for a POSIX shell, taken as it is.
std::string shellWord(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) { quoted += c == '\'' ? std::string("'\\''") : std::string(1, c); }
    return quoted + "'";
}

// The package's own program for this machine, put at the command's path in one rename, mode 0755. A link
// there is replaced, not written through.
Error placeNativeProgram(const std::string& package, const std::string& command) {
    const std::string platform = linuxPlatformName(kElfMachine);
    if (platform.empty()) {
        return command + " is not a program for this system, and the package holds none";
    }
    const std::string native = joinPath(kNativeOs, {package, "native", "vorlan-" + platform});
    const std::string lacking = command + " is not a program for " + platform + ", and ";
    std::string program;
    if (Error error = readFile(native, program, kProgramFileLimit)) {
        return withRepair(lacking + "the package has no native/vorlan-" + platform + ": " + error.text(),
                          reinstallCommand());
    }
    if (elfMachine(program) != kElfMachine) {
        return withRepair(lacking + "neither is " + native, reinstallCommand());
    }
    if (Error error = writeFileAtomic(command, program, FileMode::kProgram)) {
        // `install` replaces the entry, as the update would have.
        return withRepair(lacking + "putting " + native + " in its place failed: " + error.text(),
                          "install -m 755 " + shellWord(native) + " " + shellWord(command));
    }
    return {};
}

Error checkRuns(const std::string& command) {
    // A program that hangs (or writes without end) is no command, and must not hold the update for ever.
    // Its start takes well under a second even under wine; the rest is margin for a loaded machine or a
    // scanner reading a new program before it runs.
    constexpr int kTimeLimitSeconds = 10;
    ChildOptions options{.program = command,
                         .args = {command, "version"},
                         .nullInput = true,
                         .captureOutput = true,
                         .timeLimitMs = kTimeLimitSeconds * 1000,
                         .outputLimit = 64 * 1024};
    ChildResult result;
    Error error = runChildChecked(options, result);
    if (result.timedOut) { error = "did not answer within " + std::to_string(kTimeLimitSeconds) + " s"; }
    if (error) { return withRepair(command + " version: " + error.text(), reinstallCommand()); }
    if (printsVersionLine(result.out)) { return {}; }
    std::string message = command + " version printed no \"";
    message.append(kVersionLineWords).append("\" line");
    return withRepair(message, reinstallCommand());
}

}  // namespace

std::string reinstallCommand() {
    return kNativeOs == Os::kWindows ? "npm install -g vorlan"
                                     : "npm install -g vorlan --allow-scripts=vorlan";
}

Error withRepair(const Error& error, const std::string& command) {
    constexpr std::string_view kRepair = "; to repair, run: ";
    if (error.text().find(kRepair) != std::string::npos) { return error; }
    return error.text() + std::string(kRepair) + command;
}

bool printsVersionLine(std::string_view out) {
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        std::string_view line = out.substr(at);
        if (line.starts_with(kVersionLineWords) && line.substr(kVersionLineWords.size()).starts_with(' ')) {
            return true;
        }
        at = end == std::string_view::npos ? out.size() : end + 1;
    }
    return false;
}

Machine elfMachine(std::string_view file) {
    // e_ident: magic, class 2 (64-bit), data 1 (little-endian); then e_type, a program (ET_EXEC) or a
    // position-independent one (ET_DYN), and e_machine.
    if (file.size() < 64 || !file.starts_with(std::string_view("\x7f"
                                                               "ELF\x02\x01",
                                                               6))) {
        return Machine::kOther;
    }
    auto half = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(file[at]) |
                                     static_cast<unsigned char>(file[at + 1]) << 8);
    };
    if (half(16) != 2 && half(16) != 3) { return Machine::kOther; }
    unsigned machine = half(18);
    if (machine == 62) {
        return Machine::kX64;  // EM_X86_64
    }
    if (machine == 183) {
        return Machine::kArm64;  // EM_AARCH64
    }
    return Machine::kOther;
}

std::string linuxPlatformName(Machine machine) {
    switch (machine) {
        case Machine::kX64:
            return "linux-x64";
        case Machine::kArm64:
            return "linux-arm64";
        case Machine::kOther:
            break;
    }
    return "";
}

Error ensureInstalledCommandRuns(const std::string& npm) {
    std::string root;
    if (Error error = npmGlobalRoot(npm, root)) { return withRepair(error, reinstallCommand()); }
    const std::string package = joinPath(kNativeOs, {root, "vorlan"});
    const std::string command = joinPath(kNativeOs, {package, "bin", "vorlan.exe"});
    std::string content;
    if (Error error = readFile(command, content, kProgramFileLimit)) {
        return withRepair("npm root -g named " + root + ": " + error.text(), reinstallCommand());
    }
    // The Windows program at the bin path is Windows' own, whatever npm did with scripts.
    if (kNativeOs != Os::kWindows && elfMachine(content) != kElfMachine) {
        if (Error error = placeNativeProgram(package, command)) { return error; }
    }
    return checkRuns(command);
}

}  // namespace vorlan

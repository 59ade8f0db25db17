#pragma once

// npm for the banner and update cases, as fake npm scripts: a sh script natively, npm.cmd under wine, each
// recording its arguments, its environment and what it read from standard input, per npm command. The fake
// npm's global root holds an installed package whose command is the program under test, as after a real
// update.
#include <filesystem>
#include <string>
#include <vector>

#include "sandbox.h"

namespace e2e {

inline const std::string kHint = "提示: 有新版本可用，运行 'vorlan update' 升级\n";

// One script body per platform (bash, as dash drops variables such as npm_config_fetch-retries that npm
// reads); both run after a prologue that records, for the npm command in the first
// argument, the environment into NPM_LOG-<command>.env, and the arguments and the first line of standard
// input into NPM_LOG-<command>. Both answer `npm root -g` themselves: NPM_ROOT, with the status
// NPM_ROOT_STATUS (0 when unset); the sh script also `npm config get`: CONFIG_ANSWER (empty when unset),
// with the status CONFIG_STATUS.
struct Script {
    std::string sh, cmd;
};

// The package folder in the fake npm's global root.
fs::path installedPackage(const Sandbox& box);
fs::path installedCommand(const Sandbox& box);
void placeFile(const fs::path& file, const std::string& content, fs::perms perms = fs::perms::owner_all);

void installNpm(Sandbox& box, const Script& body, const fs::path& dir);
void installNpm(Sandbox& box, const Script& body);

struct NpmLog {
    bool ran = false;
    std::string args, stdinLine;
    std::vector<std::string> env;
    // The entries whose name is `name` in any letter case.
    std::vector<std::string> entries(const std::string& name) const;
};
// What the fake npm recorded for one command: "view", "install" or "root".
NpmLog npmLog(const Sandbox& box, const std::string& command);

// After a successful install the POSIX program runs the installed command. qemu's user mode runs only the
// program it was started with: the arm64 command it would start is refused by the host's kernel.
bool installedCommandRunsHere(const Sandbox& box);

// A line as the fake npm writes it: cmd's echo ends lines with CR LF.
std::string npmLine(const Sandbox& box, const std::string& text);

// The interactive run opens with the banner; with a group present it then goes on to the selection list
// (standard input is no terminal), which is not under test here. The typed line shows whether npm read it.
Outcome runBanner(Sandbox& box);

void expectBanner(const Outcome& r, const std::string& banner, const std::string& label);

}  // namespace e2e

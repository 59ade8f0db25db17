// After an update: the command npm linked runs, and on Linux is a program for this machine.
#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "os.h"

namespace vorlan {

// Makes sure, after `npm install -g vorlan@latest` succeeded, that the command npm linked is a program for
// this machine that runs, and says what failed otherwise.
// - The package's bin path holds the Windows program; on Linux its install script puts the machine's own
//   program there, and npm skips that script when the user turned scripts off.
// - The package is found through `npm` (`npm root -g`). When its bin path holds no program for this
//   machine, the package's native/vorlan-linux-<arch> is copied there, as the script would, without
//   running any script.
// - On every system the command must then start and print its version line.
Error ensureInstalledCommandRuns(const std::string& npm);

// How a user repairs by hand what the update could not: the package installed again, on POSIX with its
// script allowed (Windows runs the program the package holds, and needs none).
std::string reinstallCommand();
// `error` followed by "; to repair, run: <command>", unless it names a repair already.
Error withRepair(const Error& error, const std::string& command);

// Whether a program's output to `version` holds a line that starts "vorlan version ": the program runs as
// this one, whatever version it is.
bool printsVersionLine(std::string_view out);

// The machine a 64-bit little-endian ELF program (a Linux program) is built for, read from the header at
// the start of `file`; other for anything else: a Windows program, a script, a truncated file.
Machine elfMachine(std::string_view file);
// "linux-x64" or "linux-arm64", as npm names those platforms; "" for other.
std::string linuxPlatformName(Machine machine);

}  // namespace vorlan

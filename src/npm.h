#pragma once

#include <string>

#include "error.h"

namespace vorlan {

// The npm commands this program runs, `npm` being the program found on PATH. None reads standard input
// (it is the null device), and an exit status other than 0 is a failure like a failed start.

// `npm install -g vorlan@latest`, with npm's output the user's to see. A console interrupt is npm's to act
// on; its failure is then reported like any other. Where the install allows the package's script (see
// npmInstallEnv), `npm config get allow-scripts -g` first makes sure the user has no such setting of their
// own.
Error npmInstallLatest(const std::string& npm);
// `npm view vorlan version`: the latest published version, the last line of its output, trimmed. npm's
// standard error is never shown.
Error npmLatestVersion(const std::string& npm, std::string& version);
// `npm root -g`: the folder of the global packages, the last line of its output, trimmed.
Error npmGlobalRoot(const std::string& npm, std::string& root);

}  // namespace vorlan

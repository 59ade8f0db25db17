// The npm commands the update and the version check run, and npm's environment for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "os.h"

namespace vorlan {

// The npm commands this program runs, `npm` being the program found on PATH. None reads standard input
// (it is the null device), and an exit status other than 0 is a failure like a failed start.

// Runs `npm install -g vorlan@latest`, with npm's output the user's to see.
// - A console interrupt is npm's to act on; its failure is then reported like any other, and when it
//   ended npm, `interrupt` tells it as ChildResult::interrupt does.
// - Where the install allows the package's script (see npmInstallEnv), `npm config get allow-scripts -g`
//   first makes sure the user has no such setting of their own.
Error npmInstallLatest(const std::string& npm, int& interrupt);
// Runs `npm view vorlan version` and gives the latest published version, the last line of its output,
// trimmed. npm's standard error is never shown.
Error npmLatestVersion(const std::string& npm, std::string& version);
// Runs `npm root -g` and gives the folder of the global packages, the last line of its output, trimmed.
Error npmGlobalRoot(const std::string& npm, std::string& root);

// npm's environment, by each system's rules.

// Whether the environment sets npm's `setting` (such as "allow-scripts") in a spelling npm reads: a name
// that is "npm_config_" and the setting, in any letter case, each "-" of the setting written "-" or "_".
// An entry with an empty value does not count: npm ignores it.
bool isNpmSettingInEnv(Os os, const std::vector<std::string>& env, std::string_view setting);
// Gives the environment of the npm install that `update` runs, or nullopt to inherit the program's own.
// - On POSIX the package's install script puts the native program in place of the Windows one. npm 12
//   blocks a script that is not allowed and npm 11 warns about it (the update then places the program
//   itself), so the script is allowed unless the user chose in the environment.
// - Windows needs none.
std::optional<std::vector<std::string>> npmInstallEnv(Os os, const std::vector<std::string>& inherited);
// Gives the environment of the version check's `npm view`, each setting added unless the user set it in
// the environment (an npmrc's gives way: npm ranks its environment above every npmrc).
// - No retries, so an unreachable registry fails at once instead of after npm's waits of 10 and 60 seconds.
// - A time limit of 3 s on the request instead of npm's 5 minutes. The check as a whole ends npm after 4 s.
std::optional<std::vector<std::string>> npmViewEnv(Os os, const std::vector<std::string>& inherited);

}  // namespace vorlan

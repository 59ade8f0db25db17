// Starting claude, and the environment it is given.
#pragma once

// The environment rules are pure, so both systems are tested on Linux; launchClaude applies them with the
// native flavour.

#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "os.h"

namespace vorlan {

// The entries of `env` that do not set the variable `key`, in order, names compared as isEnvEntryOf
// (env_entries.h) does.
std::vector<std::string> removeEnv(Os os, std::vector<std::string> env, std::string_view key);

// The environment claude is given: the inherited entries with the fixed base URL, the group's key as the
// auth token and the two fixed settings appended, every ANTHROPIC_API_KEY entry (in any letter case on
// Windows) removed, so the token is the one credential claude sees, and the whole normalised as normalizeEnv
// does. On Windows a key that its UTF-16 environment cannot carry unchanged (bytes that are no UTF-8) is
// refused.
Error claudeEnvironment(Os os, std::vector<std::string> inherited, std::string_view apiKey,
                        std::string_view baseUrl, const std::string& systemRoot,
                        std::vector<std::string>& env);

// Runs claude with the key on this console, in the environment claudeEnvironment gives it, waits for it and
// ends the process.
[[noreturn]] void launchClaude(const std::string& apiKey);

}  // namespace vorlan

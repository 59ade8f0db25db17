#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform_rules.h"

namespace vorlan {

// The entries of `env` that do not set the variable `key`, in order, names compared as isEnvEntryOf does.
std::vector<std::string> removeEnv(Os os, const std::vector<std::string>& env, std::string_view key);

// The environment claude is given: the inherited entries with the fixed base URL, the group's key as the
// auth token and the two fixed settings appended, every ANTHROPIC_API_KEY entry (in any letter case on
// Windows) removed, so the token is the one credential claude sees, and the whole normalised as normalizeEnv
// does.
Error claudeEnvironment(Os os, std::vector<std::string> inherited, std::string_view apiKey,
                        std::string_view baseUrl, const std::string& systemRoot,
                        std::vector<std::string>& env);

// Runs claude with the key on this console, waits for it and ends the process.
[[noreturn]] void launchClaude(const std::string& apiKey);

}  // namespace vorlan

// Starting claude, and the environment it is given by each system's rules.
#pragma once

// The rules: entry names as the system compares them, an entry removed, the whole normalised, and the
// entries claude gets. They are pure, so both systems are tested on Linux; launchClaude applies them with
// the native flavour.

#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "os.h"

namespace vorlan {

// The name of an environment entry: up to the first "=", or on Windows, for an entry that begins with
// "=" (the hidden per-drive entries), up to the second one.
std::string envName(Os os, std::string_view entry);

// Whether `entry` sets the variable `name`: it holds an "=" and its name is `name` as the system compares
// names, without letter case on Windows (where the child reads one variable whatever its case), byte for
// byte on POSIX.
bool isEnvEntryOf(Os os, std::string_view entry, std::string_view name);

// What a child is finally given: no entry may hold a NUL (error returned), only the last entry of each
// name stays, at its own position (names compare without letter case on Windows), and on Windows
// SYSTEMROOT is appended from `systemRoot` when no entry carries it.
Error normalizeEnv(Os os, std::vector<std::string>& env, const std::string& systemRoot);

// The entries of `env` that do not set the variable `key`, in order, names compared as isEnvEntryOf does.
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

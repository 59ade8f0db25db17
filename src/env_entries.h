// Environment entries by each system's rules: their names, the variable one sets, a child's whole block.
#pragma once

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

}  // namespace vorlan

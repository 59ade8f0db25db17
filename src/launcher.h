#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The entries of `env` that do not begin with `key` followed by "=", in order; a byte-wise compare.
std::vector<std::string> removeEnv(const std::vector<std::string>& env, std::string_view key);

// Runs claude with the key on this console, waits for it and ends the process.
[[noreturn]] void launchClaude(const std::string& apiKey);

}  // namespace vorlan

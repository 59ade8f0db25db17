#pragma once

#include <string>

namespace vorlan {

// Runs claude with the key on this console, in the environment claudeEnvironment gives it (child_env.h),
// waits for it and ends the process.
[[noreturn]] void launchClaude(const std::string& apiKey);

}  // namespace vorlan

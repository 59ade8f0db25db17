#pragma once

#include <string>

namespace vorlan {

// Runs claude with the key on this console, waits for it and ends the process.
[[noreturn]] void launchClaude(const std::string& apiKey);

}  // namespace vorlan

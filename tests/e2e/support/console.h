#pragma once

// A Windows console under wine: keyfeed puts console input records into the console, runs vorlan.exe on
// it and reports the modes, the unread keys and the screen. The output mode there is without VT
// processing, so the screen shows what the translated console calls drew.
#include <string>
#include <vector>

#include "sandbox.h"

namespace e2e {

struct ConsoleReport {
    int status = -1;
    std::string inputMode, outputMode, cursorVisible, unread;
    std::vector<std::string> screen;
};

// Runs the program under test with `args` on a console that holds `keys` (keyfeed's list) as input.
ConsoleReport runOnConsole(const Sandbox& box, const std::string& keys,
                           const std::vector<std::string>& options,
                           const std::vector<std::string>& args = {});

}  // namespace e2e

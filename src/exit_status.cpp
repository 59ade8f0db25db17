/*
 * Words an exit code: on Windows 65536 becomes "exit status 0x10000", while 65535 stays decimal,
 * as on POSIX.
 */
#include "exit_status.h"

#include <cstdio>

namespace vorlan {

std::string describeExitCode(Os os, unsigned long code) {
    char text[48];
    if (os == Os::kWindows && code >= 65536) {
        std::snprintf(text, sizeof text, "exit status 0x%lx", code);
    } else {
        std::snprintf(text, sizeof text, "exit status %lu", code);
    }
    return text;
}

}  // namespace vorlan

// The words for a child's exit status on each system.
#pragma once

#include <string>

#include "os.h"

namespace vorlan {

// How a child that ended with a status other than 0 failed: "exit status N", or on Windows
// "exit status 0x..." for NTSTATUS-sized codes.
std::string describeExitCode(Os os, unsigned long code);

}  // namespace vorlan

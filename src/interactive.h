// The selection list on the terminal.
#pragma once

#include <string>
#include <vector>

#include "error.h"

namespace vorlan {

// Shows the selection list of the groups on the terminal and puts the confirmed name in `chosen`, or returns
// the error the list ended with. The terminal's input mode is restored before it returns.
Error selectGroup(const std::vector<std::string>& groups, std::string& chosen);

}  // namespace vorlan

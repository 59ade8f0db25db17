// A command's result and its failure as the user sees them.
#pragma once

// The result goes to standard output, a failure to standard error with exit status 1. Both are written
// through the platform's streams, so this sits above them.

#include <string_view>

namespace vorlan {

// Shows the message on standard error and ends the program with status 1, or, when a child was ended by
// the console `interrupt` (ChildResult::interrupt), as that interrupt would have ended it.
[[noreturn]] void fail(std::string_view message, int interrupt = 0);

// Writes a command's result to standard output. When it cannot all be written the command has failed: the
// program ends with status 1, with a message unless the reader has gone, which needs none (as a closed pipe
// ends ls or cat).
void printResult(std::string_view text);

}  // namespace vorlan

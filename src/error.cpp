/*
 * Writes a last message and newline, then exits with status 1.
 */
#include "error.h"

#include <cstdlib>

#include "platform.h"

namespace vorlan {

void fail(std::string_view message) {
    writeErr(std::string(message) + "\n");
    std::exit(1);
}

}  // namespace vorlan

/*
 * Writes results and failures, ending the process on failure through std::exit, which skips
 * destructors of the callers' local objects.
 */
#include "report.h"

#include <cstdlib>

#include "error.h"
#include "terminal.h"

namespace vorlan {

void fail(std::string_view message) {
    writeErr(std::string(message) + "\n");
    std::exit(1);
}

void printResult(std::string_view text) {
    bool readerGone = false;
    Error error = writeResult(text, readerGone);
    if (!error) { return; }
    // Must precede fail, which would print a message.
    if (readerGone) { std::exit(1); }
    fail("输出失败: " + error.text());
}

}  // namespace vorlan

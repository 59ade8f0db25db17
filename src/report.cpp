/*
 * Writes messages and results through the platform layer; a result's write error ends in fail
 * unless the reader has gone.
 */
#include "report.h"

#include <cstdlib>

#include "error.h"
#include "process.h"
#include "terminal.h"

namespace vorlan {

void fail(std::string_view message, int interrupt) {
    writeErr(std::string(message) + "\n");
    // The message goes out first, because ending by interrupt leaves no later chance to write it.
    if (interrupt) { endByInterrupt(interrupt); }
    std::exit(1);
}

void printResult(std::string_view text) {
    bool readerGone = false;
    Error error = writeResult(text, readerGone);
    if (!error) { return; }
    if (readerGone) { std::exit(1); }
    fail("输出失败: " + error.text());
}

}  // namespace vorlan

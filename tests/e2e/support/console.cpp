/*
 * Runs the program under test beneath keyfeed on a pseudo-terminal and turns the report file
 * keyfeed leaves into a ConsoleReport. The sandbox's command line is rebuilt so that keyfeed
 * becomes the program wine starts. Any failure of keyfeed itself is thrown, while the tested
 * program's status is read from the report.
 */
#include "console.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "pseudo_terminal.h"

namespace e2e {

ConsoleReport runOnConsole(const Sandbox& box, const std::string& keys,
                           const std::vector<std::string>& options, const std::vector<std::string>& args) {
    const char* keyfeed = std::getenv("KEYFEED");
    if (!keyfeed) { throw std::runtime_error("KEYFEED must be set for the wine cases"); }
    fs::path reportFile = box.root / "report.txt";
    ProcessOptions run = box.options(args);
    auto dashes = std::find(run.argv.begin(), run.argv.end(), "--");
    std::vector<std::string> feed{box.native(keyfeed), box.native(reportFile), keys};
    feed.insert(feed.end(), options.begin(), options.end());
    feed.push_back("--");
    // `-- program args` becomes `-- keyfeed report keys options -- program args`. The command line
    // must already hold a `--`, and `dashes` is invalid after this insert.
    run.argv.insert(dashes + 1, feed.begin(), feed.end());

    int status = -1;
    std::string output;
    for (int start = 0; start < 2; ++start) {
        if (start == 1) { noteSecondStart(); }
        Pty pty(run);
        status = pty.wait(120000);
        output = pty.output();
        if (!wineDidNotStart(run, status, output)) { break; }
    }
    if (status != 0) {
        throw std::runtime_error("keyfeed failed: " + std::to_string(status) + "\n" + output);
    }
    ConsoleReport report;
    std::string text = fileText(reportFile);
    std::size_t pos = 0;
    // Only lines ended by a newline are taken; a last line without one is dropped.
    for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string line = text.substr(pos, end - pos);
        auto field = [&](const char* name, std::string& value) {
            // Once a screen line is stored no more fields match, so screen text such as `status=1`
            // stays screen text.
            if (!line.starts_with(std::string(name) + "=") || !report.screen.empty()) { return false; }
            value = line.substr(std::string(name).size() + 1);
            return true;
        };
        std::string status;
        if (field("status", status)) {
            // For example 3221225786 (0xC000013A) is stored as -1073741510.
            report.status = static_cast<int>(std::stoul(status));  // an NTSTATUS is above INT_MAX
        } else if (!field("input-mode", report.inputMode) && !field("output-mode", report.outputMode) &&
                   !field("cursor-visible", report.cursorVisible) && !field("unread", report.unread)) {
            report.screen.push_back(line);
        }
    }
    return report;
}

}  // namespace e2e

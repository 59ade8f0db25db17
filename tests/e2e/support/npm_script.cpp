/*
 * Puts a fake npm into a sandbox and reads back what it recorded. installNpm writes the script,
 * places the program under test in the fake global root and tells the script both locations
 * through the sandbox's environment, so it has to come before the run. npmLog then parses the
 * files of the last run of one npm command. Writer and reader share the name npm.log-<command>, so
 * a change to it must be made on both sides.
 */
#include "npm_script.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace e2e {

fs::path installedPackage(const Sandbox& box) {
    return box.root / "lib" / "node_modules" / "vorlan";
}
fs::path installedCommand(const Sandbox& box) {
    return installedPackage(box) / "bin" / "vorlan.exe";
}
// The folders come first because writeFile makes none itself.
void placeFile(const fs::path& file, const std::string& content, fs::perms perms) {
    fs::create_directories(file.parent_path());
    writeFile(file, content);
    fs::permissions(file, perms);
}

void installNpm(Sandbox& box, const Script& body, const fs::path& dir) {
    fs::path file = dir / (box.wine() ? "npm.cmd" : "npm");
    if (box.wine()) {
        // The environment is dumped before line is set, so line does not show up in the record
        // unless it was inherited. It is cleared first because set /p leaves a variable as it was
        // when no input comes.
        writeFile(file,
                  "@echo off\r\nset > \"%NPM_LOG%-%1.env\"\r\necho args=%*> \"%NPM_LOG%-%1\"\r\n"
                  "set line=\r\nset /p line=\r\n"
                  "echo stdin=%line%>> \"%NPM_LOG%-%1\"\r\n"
                  "if not defined NPM_ROOT_STATUS set NPM_ROOT_STATUS=0\r\n"
                  "if \"%1\"==\"root\" (echo %NPM_ROOT%& exit /b %NPM_ROOT_STATUS%)\r\n" +
                      body.cmd + "\r\n");
    } else {
        // env is called by its full path, as the sandbox's default PATH holds just its own bin
        // folder.
        writeFile(file,
                  "#!/bin/bash\n/usr/bin/env > \"$NPM_LOG-$1.env\"\necho \"args=$*\" > \"$NPM_LOG-$1\"\n"
                  "line=\nIFS= read -r line\n"
                  "echo \"stdin=$line\" >> \"$NPM_LOG-$1\"\n"
                  "if [ \"$1\" = root ]; then echo \"$NPM_ROOT\"; exit \"${NPM_ROOT_STATUS:-0}\"; fi\n"
                  "if [ \"$1\" = config ]; then echo \"$CONFIG_ANSWER\"; exit \"${CONFIG_STATUS:-0}\"; fi\n" +
                      body.sh + "\n");
        fs::permissions(file, fs::perms::owner_all);
    }
    // A program that just ran is not written again: wine may still hold its image.
    const std::string program = fileText(target().vorlan);
    // fileText gives an empty text for a file that is not there, so the first install finds a
    // difference and copies.
    if (fileText(installedCommand(box)) != program) { placeFile(installedCommand(box), program); }
    box.env["NPM_ROOT"] = box.native(installedPackage(box).parent_path());
    // A prefix, not a file: the script appends the command, so `npm view` writes npm.log-view and
    // npm.log-view.env.
    box.env["NPM_LOG"] = box.native(box.root / "npm.log");
}
void installNpm(Sandbox& box, const Script& body) {
    installNpm(box, body, box.bin);
}

namespace {

std::string lower(std::string text) {
    // tolower is undefined for negative values, which bytes above 127 have where char is signed.
    for (char& c : text) { c = static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
    return text;
}

}  // namespace

std::vector<std::string> NpmLog::entries(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& e : env) {
        // The whole name up to the first = must match. Entries that differ just in case are all
        // returned, in recorded order, so a variable set twice can be noticed.
        if (lower(e.substr(0, e.find('='))) == lower(name)) { found.push_back(e); }
    }
    return found;
}
NpmLog npmLog(const Sandbox& box, const std::string& command) {
    NpmLog log;
    std::string text = fileText(box.root / ("npm.log-" + command));
    std::erase(text, '\r');
    // "args=root -g\nstdin=\n" gives args "root -g" and an empty stdinLine. A last line without a
    // line end is still taken, and a missing log leaves ran false.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.starts_with("args=")) { log.ran = true, log.args = line.substr(5); }
        if (line.starts_with("stdin=")) { log.stdinLine = line.substr(6); }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::istringstream env(fileText(box.root / ("npm.log-" + command + ".env")));
    for (std::string line; std::getline(env, line);) {
        if (line.ends_with('\r')) { line.pop_back(); }
        log.env.push_back(line);
    }
    return log;
}

bool installedCommandRunsHere(const Sandbox& box) {
    return !box.emulated();
}

std::string npmLine(const Sandbox& box, const std::string& text) {
    return text + (box.wine() ? "\r\n" : "\n");
}

Outcome runBanner(Sandbox& box) {
    box.writeKey("work", "k");
    return box.run({}, "typed\n");
}

void expectBanner(const Outcome& r, const std::string& banner, const std::string& label) {
    // ASSERT_TRUE leaves the function on a mismatch, so substr below cannot start past the end of
    // a shorter output.
    ASSERT_TRUE(r.out.starts_with(banner)) << label << ", status " << r.status << "\n" << r.out << r.err;
    std::string rest = r.out.substr(banner.size());
    for (const char* text : {"当前版本", "最新版本", "提示"}) {
        EXPECT_EQ(rest.find(text), std::string::npos) << label;
    }
}

}  // namespace e2e

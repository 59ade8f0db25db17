/*
 * Gives a test its own folder tree and runs the program in it: directly, through a runner, or
 * under wine. target() reads that choice from the environment, and under wine prepareTarget must
 * come before the first case. A Sandbox's fields describe the run; options() turns them into a
 * command line and an environment, and run() carries it out. What the fake claude saw comes back
 * through the log file in root, read by claudeLog(), until the destructor removes the tree.
 */
#include "sandbox.h"

#include <sys/personality.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

std::string envOr(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    // The fallback is for an unset variable; one that is set but empty stays empty.
    return value ? value : fallback;
}

std::string winePath(const fs::path& path) {
    // Wine shows the root of the file system as drive Z:, so /tmp/a/../b becomes Z:\tmp\b. The
    // path is tidied as text alone: it need not exist, and links are not followed.
    std::string text = "Z:" + fs::absolute(path).lexically_normal().string();
    for (char& c : text) {
        if (c == '/') { c = '\\'; }
    }
    return text;
}

std::vector<std::string> wineProcessEnv() {
    // This is the environment of wine itself. The variables meant for the program under test
    // travel as winwrap's arguments, see options().
    return {"WINEPREFIX=" + target().prefix.string(), "WINEDEBUG=-all",
            "HOME=" + envOr("HOME", "/root"),         "PATH=/usr/local/bin:/usr/bin:/bin",
            "WINEDLLOVERRIDES=mscoree,mshtml=",       "LANG=C.UTF-8"};
}

}  // namespace

const Target& target() {
    // Built on the first call and then shared. If the function throws, nothing is kept and the
    // next call tries again.
    static const Target t = [] {
        Target t;
        t.wine = envOr("VORLAN_WINE") == "1";
        t.vorlan = envOr("VORLAN_BIN");
        t.fakeClaude = envOr("FAKE_CLAUDE");
        t.winwrap = envOr("WINWRAP");
        t.prefix = envOr("WINEPREFIX");
        t.runner = envOr("VORLAN_RUNNER");
        t.jobShell = envOr("JOB_SHELL");
        // Just these two are required; the other settings stay empty when unset.
        if (t.vorlan.empty() || t.fakeClaude.empty()) {
            throw std::runtime_error("VORLAN_BIN and FAKE_CLAUDE must be set");
        }
        if (!t.runner.empty() && !fs::is_regular_file(t.runner)) {
            throw std::runtime_error("VORLAN_RUNNER: no such program: " + t.runner.string());
        }
        return t;
    }();
    return t;
}

void prepareTarget() {
    if (!target().wine) { return; }
    // Without its preloader wine64 is a fixed-address program whose heap the kernel places anywhere in the
    // gigabyte above it; now and then the heap covers the page wine must map at 0x7ffe0000, and wine ends
    // with status 1 before the program starts, silently (WINEDEBUG=-all hides "failed to map the shared
    // user data"). The programs started from here inherit a layout without that randomness.
    personality(personality(0xffffffff) | ADDR_NO_RANDOMIZE);
    fs::create_directories(target().prefix);
    // -p60 keeps the server alive for 60 seconds after its last client, so that cases following
    // closely share one instead of each starting its own.
    ProcessOptions server{
        .argv = {"/usr/bin/wineserver", "-p60"}, .env = wineProcessEnv(), .closedStdin = true};
    runProcess(server);
    // The first run in a new prefix sets it up, which takes seconds; do it once, before any case.
    ProcessOptions warm{.argv = {"/usr/bin/wine", "cmd.exe", "/c", "exit"},
                        .env = wineProcessEnv(),
                        .closedStdin = true,
                        .timeoutMs = 300000};
    runProcess(warm);
}

std::optional<std::string> ClaudeLog::get(const std::string& name) const {
    for (const std::string& e : env) {
        // The = is part of the comparison, so asking for PATH does not match PATHEXT=. The first
        // match wins; count() shows whether there are more.
        if (e.compare(0, name.size() + 1, name + "=") == 0) { return e.substr(name.size() + 1); }
    }
    return std::nullopt;
}

int ClaudeLog::count(const std::string& name) const {
    int n = 0;
    // Each match adds 1. A result above 1 reveals a variable passed twice, which get() cannot
    // show.
    for (const std::string& e : env) { n += e.compare(0, name.size() + 1, name + "=") == 0; }
    return n;
}

Sandbox::Sandbox() {
    fs::path base = fs::temp_directory_path();
    std::string pattern = (base / "vorlan-e2e-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern's own buffer, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) { throw std::runtime_error("mkdtemp failed"); }
    root = pattern;
    home = root / "home";
    bin = root / "bin";
    cwd = root / "work";
    log = root / "claude.log";
    for (const fs::path& dir : {home, bin, cwd}) { fs::create_directories(dir); }
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    // Gives the owner access again in case a test took it away from root, or remove_all could not
    // empty it. This covers root alone, not the folders below. Errors go to `ignored`, because an
    // exception leaving a destructor would end the whole test program.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

std::string Sandbox::native(const fs::path& path) const {
    return wine() ? winePath(path) : path.string();
}

void Sandbox::writeKey(const std::string& group, const std::string& content) const {
    fs::create_directories(configDir());
    writeFile(keyFile(group), content);
}

std::optional<std::string> Sandbox::readKeyFile(const std::string& group) const {
    // Keeps a missing key file apart from an empty one; fileText returns an empty text for both.
    if (!fs::exists(keyFile(group))) { return std::nullopt; }
    return fileText(keyFile(group));
}

void Sandbox::installClaude(const fs::path& dir) const {
    fs::path file = dir / (wine() ? "claude.exe" : "claude");
    fs::copy_file(target().fakeClaude, file, fs::copy_options::overwrite_existing);
    fs::permissions(file, fs::perms::owner_all);
}

void Sandbox::installClaudeCmd(const fs::path& dir) const {
    // The real program goes to a folder outside the default PATH, so a search there finds
    // claude.cmd and not the exe. The script's last line hands the exe's status on to the caller.
    fs::path hidden = root / "real";
    fs::create_directories(hidden);
    installClaude(hidden);
    writeFile(dir / "claude.cmd",
              "@echo off\r\n\"" + native(hidden / "claude.exe") + "\"\r\nexit /b %errorlevel%\r\n");
}

ClaudeLog Sandbox::claudeLog() const {
    ClaudeLog result;
    std::ifstream in(log, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Any line at all proves that claude ran, while a missing log leaves ran false and the
        // lists empty. The prefix picks the field: "arg=--help" adds "--help" to args.
        result.ran = true;
        if (line.starts_with("arg=")) { result.args.push_back(line.substr(4)); }
        if (line.starts_with("env=")) { result.env.push_back(line.substr(4)); }
        if (line.starts_with("cwd=")) { result.cwd = line.substr(4); }
    }
    return result;
}

ProcessOptions Sandbox::options(const std::vector<std::string>& args, const std::string& input) const {
    std::map<std::string, std::optional<std::string>> vars = {
        {wine() ? "USERPROFILE" : "HOME", native(home)},
        {"PATH", native(bin)},
        {"FAKE_CLAUDE_LOG", native(log)},
    };
    // The test's own settings come last and win over the defaults above. An entry without a value
    // marks the variable as absent, so a case can run without PATH, for instance.
    for (const auto& [name, value] : env) { vars[name] = value; }

    ProcessOptions options;
    options.cwd = cwd.string();
    options.input = input;
    if (!wine()) {
        if (!target().runner.empty()) { options.argv.push_back(target().runner.string()); }
        options.argv.push_back(program.value_or(target().vorlan).string());
        // The environment is built from nothing, so a variable without a value is simply left out
        // and nothing leaks in from the test runner.
        for (const auto& [name, value] : vars) {
            if (value) { options.env.push_back(name + "=" + *value); }
        }
    } else {
        // Wine needs its own HOME and PATH, so the test's variables become arguments of winwrap:
        // NAME=value, or -NAME for one without a value. Files in heldOpen follow as +path, and --
        // separates all this from the program.
        options.argv = {"/usr/bin/wine", target().winwrap.string()};
        for (const auto& [name, value] : vars) {
            options.argv.push_back(value ? name + "=" + *value : "-" + name);
        }
        for (const fs::path& file : heldOpen) {
            options.argv.push_back(std::string("+").append(winePath(file)));
        }
        options.argv.push_back("--");
        options.argv.push_back(winePath(program.value_or(target().vorlan)));
        options.env = wineProcessEnv();
    }
    // The arguments are passed on unchanged on each platform; a path among them must already have
    // gone through native().
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    return options;
}

Outcome Sandbox::run(const std::vector<std::string>& args, const std::string& input) const {
    ProcessResult r = runProcess(options(args, input));
    // Throwing keeps a case from comparing the partial output of a run that was cut off.
    if (r.timedOut) { throw std::runtime_error("timed out: vorlan " + (args.empty() ? "" : args[0])); }
    // qemu-user reports a program that a signal ended on standard error itself: that line is the
    // emulator's, not the program's.
    if (emulated()) {
        // The pattern stops at the line's end and includes it, so the program's own text before
        // and after stays as it was.
        static const std::regex qemuReport("qemu: uncaught target signal [^\n]*\n");
        r.err = std::regex_replace(r.err, qemuReport, "");
    }
    return {r.status, r.out, r.err};
}

std::string withPasswordDatabase(ProcessOptions& options, const fs::path& passwd) {
    // Tried once per test program, with a command that does nothing. The result is empty when
    // namespaces work and otherwise holds the reason, which the caller should check before running
    // the options, as they are rewritten in either case.
    static const std::string unavailable = [] {
        ProcessResult r = runProcess({.argv = {"/usr/bin/unshare", "-rm", "/bin/true"}});
        return r.status == 0 ? std::string() : "no user and mount namespaces here: " + r.err;
    }();
    // sh -c takes the first argument after the script as $0, here the passwd file, and the rest as
    // $@: {vorlan, help} runs as `exec vorlan help`. The mount is seen only inside the new
    // namespace, and && keeps the program from running against the real file if it fails. With
    // exec the program replaces the shell, so its status comes through directly.
    options.argv.insert(options.argv.begin(),
                        {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                         "/bin/mount --bind \"$0\" /etc/passwd && exec \"$@\"", passwd.string()});
    return unavailable;
}

std::string fileText(const fs::path& path) {
    // Binary mode and the same in writeFile keep each byte, CR included. A file that cannot be
    // opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    // Replaces earlier content; the parent folder must exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) { return names; }
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to make comparisons
    // repeatable. Subfolders are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace e2e

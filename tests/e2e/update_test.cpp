// The version banner and the update command, against fake npm scripts: a sh script natively, npm.cmd under
// wine, each recording its arguments, its environment and what it read from standard input, per npm
// command. The fake npm's global root holds an installed package whose command is the program under test,
// as after a real update.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "console.h"
#include "sandbox.h"

namespace e2e {
namespace {

const std::string kHint = "提示: 有新版本可用，运行 'vorlan update' 升级\n";

// One script body per platform (bash, as dash drops variables such as npm_config_fetch-retries that npm
// reads); both run after a prologue that records, for the npm command in the first
// argument, the environment into NPM_LOG-<command>.env, and the arguments and the first line of standard
// input into NPM_LOG-<command>. Both answer `npm root -g` themselves: NPM_ROOT, with the status
// NPM_ROOT_STATUS (0 when unset); the sh script also `npm config get`: CONFIG_ANSWER (empty when unset),
// with the status CONFIG_STATUS.
struct Script {
    std::string sh, cmd;
};

// The package folder in the fake npm's global root.
fs::path installedPackage(const Sandbox& box) {
    return box.root / "lib" / "node_modules" / "vorlan";
}
fs::path installedCommand(const Sandbox& box) {
    return installedPackage(box) / "bin" / "vorlan.exe";
}
void placeFile(const fs::path& file, const std::string& content, fs::perms perms = fs::perms::owner_all) {
    fs::create_directories(file.parent_path());
    writeFile(file, content);
    fs::permissions(file, perms);
}

void installNpm(Sandbox& box, const Script& body, const fs::path& dir) {
    fs::path file = dir / (box.wine() ? "npm.cmd" : "npm");
    if (box.wine()) {
        writeFile(file,
                  "@echo off\r\nset > \"%NPM_LOG%-%1.env\"\r\necho args=%*> \"%NPM_LOG%-%1\"\r\n"
                  "set line=\r\nset /p line=\r\n"
                  "echo stdin=%line%>> \"%NPM_LOG%-%1\"\r\n"
                  "if not defined NPM_ROOT_STATUS set NPM_ROOT_STATUS=0\r\n"
                  "if \"%1\"==\"root\" (echo %NPM_ROOT%& exit /b %NPM_ROOT_STATUS%)\r\n" +
                      body.cmd + "\r\n");
    } else {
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
    if (fileText(installedCommand(box)) != program) { placeFile(installedCommand(box), program); }
    box.env["NPM_ROOT"] = box.native(installedPackage(box).parent_path());
    box.env["NPM_LOG"] = box.native(box.root / "npm.log");
}
void installNpm(Sandbox& box, const Script& body) {
    installNpm(box, body, box.bin);
}

struct NpmLog {
    bool ran = false;
    std::string args, stdinLine;
    std::vector<std::string> env;
    // The entries whose name is `name` in any letter case.
    std::vector<std::string> entries(const std::string& name) const;
};
std::string lower(std::string text) {
    for (char& c : text) { c = static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
    return text;
}
std::vector<std::string> NpmLog::entries(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& e : env) {
        if (lower(e.substr(0, e.find('='))) == lower(name)) { found.push_back(e); }
    }
    return found;
}
// What the fake npm recorded for one command: "view", "install" or "root".
NpmLog npmLog(const Sandbox& box, const std::string& command) {
    NpmLog log;
    std::string text = fileText(box.root / ("npm.log-" + command));
    std::erase(text, '\r');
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

// After a successful install the POSIX program runs the installed command. qemu's user mode runs only the
// program it was started with: the arm64 command it would start is refused by the host's kernel.
bool installedCommandRunsHere(const Sandbox& box) {
    return !box.emulated();
}

// A line as the fake npm writes it: cmd's echo ends lines with CR LF.
std::string npmLine(const Sandbox& box, const std::string& text) {
    return text + (box.wine() ? "\r\n" : "\n");
}

// The interactive run opens with the banner; with a group present it then goes on to the selection list
// (standard input is no terminal), which is not under test here. The typed line shows whether npm read it.
Outcome runBanner(Sandbox& box) {
    box.writeKey("work", "k");
    return box.run({}, "typed\n");
}

void expectBanner(const Outcome& r, const std::string& banner, const std::string& label) {
    ASSERT_TRUE(r.out.starts_with(banner)) << label << ", status " << r.status << "\n" << r.out << r.err;
    std::string rest = r.out.substr(banner.size());
    for (const char* text : {"当前版本", "最新版本", "提示"}) {
        EXPECT_EQ(rest.find(text), std::string::npos) << label;
    }
}

TEST(Banner, LatestVersionAndHint) {
    // A padded answer and cmd's echo are trimmed; any text but the exact version, older ones included, hints.
    struct Case {
        std::string label;
        Script npm;
        std::string latest;  // "-": no latest-version line
        bool hint;
    } cases[] = {
        {"same version", {"echo 0.0.7", "echo 0.0.7"}, "0.0.7", false},
        {"padded", {"printf ' \\t0.0.7 \\r\\n\\n'", "echo  \t0.0.7 "}, "0.0.7", false},
        {"newer", {"echo 0.0.8", "echo 0.0.8"}, "0.0.8", true},
        {"older", {"echo 0.0.6", "echo 0.0.6"}, "0.0.6", true},
        {"other spelling", {"echo v0.0.7", "echo v0.0.7"}, "v0.0.7", true},
        // An answer that is blank is none: the check failed.
        {"empty answer", {"exit 0", "exit /b 0"}, "-", false},
        {"blank lines", {"printf ' \\r\\n\\t\\n'", "echo.\r\necho.  "}, "-", false},
        {"npm chatter on stderr",
         {"echo 'npm warn config' >&2; echo 0.0.7", ">&2 echo npm warn config\r\necho 0.0.7"},
         "0.0.7",
         false},
        // A preloaded module (NODE_OPTIONS=--require) may print before npm answers.
        {"a line before the answer",
         {"echo 'preload says hi'; echo 0.0.7", "echo preload says hi\r\necho 0.0.7"},
         "0.0.7",
         false},
        {"two lines before the answer",
         {"echo 'preload says hi'; echo 'npm warn config'; echo 0.0.7",
          "echo preload says hi\r\necho npm warn config\r\necho 0.0.7"},
         "0.0.7",
         false},
        {"three lines before the answer",
         {"printf 'a\\nb\\nc\\n0.0.8\\n'", "echo a\r\necho b\r\necho c\r\necho 0.0.8"},
         "0.0.8",
         true},
        // A registry or a mirror chooses the text: shown, but never acting on the terminal.
        {"escape sequences",
         {"printf '0.0.8\\033]0;x\\a\\033[31m\\n'", "echo 0.0.8\x1b]0;x\a\x1b[31m"},
         "0.0.8\\x1b]0;x\\x07\\x1b[31m",
         true},
        {"failed view",
         {"echo 0.0.8; echo 'npm error code E404' >&2; exit 1",
          "echo 0.0.8\r\n>&2 echo npm error code E404\r\nexit /b 1"},
         "-",
         false},
        {"failed view, other status", {"exit 7", "exit /b 7"}, "-", false},
    };
    for (const Case& c : cases) {
        Sandbox box;
        installNpm(box, c.npm);
        Outcome r = runBanner(box);
        std::string banner = "当前版本: 0.0.7\n";
        if (c.latest != "-") { banner += "最新版本: " + c.latest + "\n"; }
        if (c.hint) { banner += kHint; }
        expectBanner(r, banner + "\n", c.label);
        EXPECT_EQ(r.err.find("npm "), std::string::npos) << c.label << ": npm's stderr must not be shown\n"
                                                         << r.err;
        NpmLog log = npmLog(box, "view");
        EXPECT_EQ(log.args, "view vorlan version") << c.label;
        EXPECT_EQ(log.stdinLine, "") << c.label << ": npm's stdin must be the null device";
    }
}

TEST(Banner, WithoutNpm) {
    Sandbox box;
    Outcome r = runBanner(box);
    expectBanner(r, "当前版本: 0.0.7\n\n", "no npm");

    // A directory named like npm is no command.
    fs::create_directories(box.bin / (box.wine() ? "npm.cmd" : "npm"));
    expectBanner(runBanner(box), "当前版本: 0.0.7\n\n", "npm is a directory");
}

TEST(Banner, BothOfNpmsStreamsAreDrainedWhileItRuns) {
    // Far more than a pipe holds on standard output, then on standard error, then the version: reading
    // either stream to its end before the other would leave npm blocked forever. The blanks are trimmed.
    Sandbox box;
    std::string blanks, noise;
    for (int i = 0; i < 4000; ++i) {
        blanks += std::string(49, ' ') + "\n", noise += std::string(49, 'x') + "\n";
    }
    writeFile(box.root / "blanks.txt", blanks);
    writeFile(box.root / "noise.txt", noise);
    box.env["BLANKS"] = box.native(box.root / "blanks.txt");
    box.env["NOISE"] = box.native(box.root / "noise.txt");
    installNpm(box, {"/bin/cat \"$BLANKS\"; /bin/cat \"$NOISE\" >&2; echo 0.0.8",
                     "type \"%BLANKS%\"\r\n>&2 type \"%NOISE%\"\r\necho 0.0.8"});
    Outcome r = runBanner(box);
    expectBanner(r, "当前版本: 0.0.7\n最新版本: 0.0.8\n" + kHint + "\n", "chatty npm");
    EXPECT_EQ(r.err.find("xxx"), std::string::npos);
}

TEST(Banner, NpmsAnswerIsTakenOnceNpmHasEndedThoughAProcessItStartedHoldsItsOutput) {
    // An update notifier or a version manager's shim that npm leaves running keeps npm's output open, here
    // for 45 s: the banner takes what npm wrote and goes on once npm has ended, well within the time limit
    // of this run, which waiting for the pipes' end would pass.
    Sandbox box;
    const fs::path holder = box.root / "holder.pid";
    if (box.wine()) {
        const char* fakeNpm = std::getenv("FAKE_NPM");
        ASSERT_TRUE(fakeNpm) << "FAKE_NPM must be set for the wine cases";
        fs::copy_file(fakeNpm, box.bin / "npm.exe");
        box.env["FAKE_NPM_MODE"] = "answer-and-leave";
    } else {
        box.env["HOLDER_PID"] = holder.string();
        installNpm(
            box,
            {"echo 'npm warn one' >&2; echo 0.0.8; /bin/sleep 45 & echo $! > \"$HOLDER_PID\"; exit 0", ""});
    }
    box.writeKey("work", "k");
    ProcessOptions options = box.options({}, "typed\n");
    options.timeoutMs = 25000;
    ProcessResult r = runProcess(options);
    if (fs::exists(holder)) { kill(std::stoi(fileText(holder)), SIGKILL); }
    ASSERT_FALSE(r.timedOut) << "the banner waited for the end of npm's output, not of npm";
    expectBanner({r.status, r.out, r.err}, "当前版本: 0.0.7\n最新版本: 0.0.8\n" + kHint + "\n",
                 "npm left a holder");
}

TEST(Banner, ACheckThatNpmDoesNotEndIsEndedAtItsLimit) {
    // A proxy that accepts the connection and never answers its CONNECT holds npm past its own request
    // limit; so does an npm that answers, closes its output and runs on. The check ends npm at its own limit
    // and goes on without a latest version, well within the time limit of this run.
    struct Case {
        const char* label;
        const char* posixNpm;
    } cases[] = {{"never answers", "exec /bin/sleep 45"},
                 {"answers, closes its output and runs on", "echo 0.0.8; exec >&- 2>&-; exec /bin/sleep 45"}};
    for (const Case& c : cases) {
        Sandbox box;
        if (box.wine()) {
            if (&c != &cases[0]) { continue; }
            const char* fakeNpm = std::getenv("FAKE_NPM");
            ASSERT_TRUE(fakeNpm) << "FAKE_NPM must be set for the wine cases";
            fs::copy_file(fakeNpm, box.bin / "npm.exe");
            box.env["FAKE_NPM_MODE"] = "hold";
        } else {
            installNpm(box, {c.posixNpm, ""});
        }
        box.writeKey("work", "k");
        ProcessOptions options = box.options({}, "typed\n");
        options.timeoutMs = 20000;
        ProcessResult r = runProcess(options);
        ASSERT_FALSE(r.timedOut) << c.label << ": the banner waited for npm without a limit";
        expectBanner({r.status, r.out, r.err}, "当前版本: 0.0.7\n\n", c.label);
    }
}

TEST(Banner, NpmEndsWhenTheProgramEndsDuringTheCheck) {
    // The version check's npm must not hold the reading end of its own output pipe: when the program ends
    // during the check (killed, as by Task Manager), npm's writes then fail and it ends, instead of
    // blocking for ever once the pipe is full.
    Sandbox box;
    if (!box.wine()) { GTEST_SKIP() << "the handles a Windows child inherits"; }
    const char* fakeNpm = std::getenv("FAKE_NPM");
    ASSERT_TRUE(fakeNpm) << "FAKE_NPM must be set for the wine cases";
    fs::copy_file(fakeNpm, box.bin / "npm.exe");
    box.env["FAKE_NPM_MODE"] = "kill-parent-then-write";
    const fs::path mark = box.root / "npm-ended";
    box.env["FAKE_NPM_MARK"] = box.native(mark);
    Outcome r = runBanner(box);
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.out, "当前版本: 0.0.7\n");
    // npm outlives the program: wait for its own verdict, which its watchdog gives within 20 s.
    for (int i = 0; i < 600 && !fs::exists(mark); ++i) { usleep(100000); }
    EXPECT_EQ(fileText(mark), "closed");
}

TEST(Update, ReportsWhatNpmEndedWith) {
    struct Case {
        std::string label{};
        Script npm{};
        bool wineOnly = false, posixOnly = false;
        int status = 1;
        std::string npmOut{}, npmErr{};  // what npm printed, in the order of its lines
        std::string failure{};           // "" for success
    } cases[] = {
        {.label = "success",
         .npm = {"echo 'added 1 package'; echo 'npm warn deprecated' >&2",
                 "echo added 1 package\r\n>&2 echo npm warn deprecated"},
         .status = 0,
         .npmOut = "added 1 package",
         .npmErr = "npm warn deprecated"},
        {.label = "status 1",
         .npm = {"echo 'npm error code E404' >&2; exit 1", ">&2 echo npm error code E404\r\nexit /b 1"},
         .npmErr = "npm error code E404",
         .failure = "exit status 1"},
        {.label = "status 3", .npm = {"exit 3", "exit /b 3"}, .failure = "exit status 3"},
        {.label = "status 255", .npm = {"exit 255", "exit /b 255"}, .failure = "exit status 255"},
        // A Ctrl-C ends a Windows child with STATUS_CONTROL_C_EXIT, and then the launcher as well; wine
        // hands the low byte of that status to the POSIX side.
        {.label = "NTSTATUS",
         .npm = {"", "exit /b -1073741510"},
         .wineOnly = true,
         .status = 0xC000013A & 0xFF,
         .failure = "exit status 0xc000013a"},
        {.label = "status 65535",
         .npm = {"", "exit /b 65535"},
         .wineOnly = true,
         .failure = "exit status 65535"},
        {.label = "status 65536",
         .npm = {"", "exit /b 65536"},
         .wineOnly = true,
         .failure = "exit status 0x10000"},
        {.label = "terminated",
         .npm = {"kill -TERM $$", ""},
         .posixOnly = true,
         .failure = "signal: terminated"},
        {.label = "killed", .npm = {"kill -KILL $$", ""}, .posixOnly = true, .failure = "signal: killed"},
        // Ctrl-C or Ctrl-\ at the terminal reach the whole process group: npm acts on it, vorlan reports
        // and then ends by the same signal, as npm did.
        {.label = "interrupted",
         .npm = {"kill -INT 0", ""},
         .posixOnly = true,
         .status = 128 + SIGINT,
         .failure = "signal: interrupt"},
        // bash ignores SIGQUIT whatever it runs, so sh stands in for npm here.
        {.label = "quit",
         .npm = {"ulimit -c 0; exec /bin/sh -c 'kill -QUIT 0'", ""},
         .posixOnly = true,
         .status = 128 + SIGQUIT,
         .failure = "signal: quit"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        if ((c.wineOnly && !box.wine()) || (c.posixOnly && box.wine())) { continue; }
        if (c.failure.empty() && !installedCommandRunsHere(box)) { continue; }
        installNpm(box, c.npm);
        Outcome r = box.run({"update"}, "typed\n");
        std::string npmOut = c.npmOut.empty() ? "" : npmLine(box, c.npmOut);
        std::string npmErr = c.npmErr.empty() ? "" : npmLine(box, c.npmErr);
        EXPECT_EQ(r.status, c.status) << c.label;
        EXPECT_EQ(r.out, "Updating vorlan...\n" + npmOut + (c.failure.empty() ? "Update completed!\n" : ""))
            << c.label;
        EXPECT_EQ(r.err, npmErr + (c.failure.empty() ? "" : "Update failed: " + c.failure + "\n")) << c.label;
        NpmLog log = npmLog(box, "install");
        EXPECT_EQ(log.args, "install -g vorlan@latest") << c.label;
        EXPECT_EQ(log.stdinLine, "") << c.label << ": npm's stdin must be the null device";
        // Only a successful install is looked up.
        NpmLog root = npmLog(box, "root");
        EXPECT_EQ(root.ran, c.failure.empty()) << c.label;
        if (root.ran) {
            EXPECT_EQ(root.args, "root -g") << c.label;
            EXPECT_EQ(root.stdinLine, "") << c.label << ": npm's stdin must be the null device";
        }
    }
}

// Two settings of npm's that the program adds to npm's environment only where the user has none of their
// own, since npm ranks its environment above every npmrc:
// - fetch-retries=0 and fetch-timeout=3000 for the version check: npm waits 10 s and then 60 s before it
//   gives up on an unreachable registry, and 5 minutes for one that never answers, and the list waits for
//   the banner. In any spelling npm reads; the install keeps npm's defaults.
// - allow-scripts=vorlan for the install: without its install script a POSIX install keeps the Windows
//   program, npm 12 blocks a script that is not allowed and npm 11 warns about it. Not where the user has
//   one in the environment in any spelling (an empty value, which npm ignores, makes way), nor in npm's
//   configuration, which the update asks for once (a question npm cannot answer counts as a setting). The
//   version check needs no script and asks nothing, and Windows needs none.
TEST(Update, NpmSettingsAreAddedOnlyWhereTheUserHasNone) {
    using V = std::vector<std::string>;
    const std::string allowScripts = "npm_config_allow_scripts";
    struct Case {
        std::string label;
        V names;          // the spellings of the setting looked for in npm's environment
        std::string own;  // the user's entry in the environment, or ""
        std::map<std::string, std::string> config;
        std::string view, install;  // what the check and (on POSIX) the install add, when they add it
        bool added;
    } cases[] = {
        {"allow-scripts not set", {allowScripts}, "", {}, "", allowScripts + "=vorlan", true},
        {"allow-scripts set in the environment",
         {allowScripts},
         "NPM_CONFIG_ALLOW_SCRIPTS=other",
         {},
         "",
         "",
         false},
        {"allow-scripts empty in the environment",
         {allowScripts},
         "Npm_Config_Allow_Scripts=",
         {},
         "",
         allowScripts + "=vorlan",
         true},
        {"allow-scripts set in an npmrc",
         {allowScripts},
         "",
         {{"CONFIG_ANSWER", "none-of-them"}},
         "",
         "",
         false},
        {"npm config get fails", {allowScripts}, "", {{"CONFIG_STATUS", "1"}}, "", "", false},
        {"fetch-retries not set",
         {"npm_config_fetch_retries", "npm_config_fetch-retries"},
         "",
         {},
         "npm_config_fetch_retries=0",
         "",
         true},
        {"fetch-retries set with a dash",
         {"npm_config_fetch_retries", "npm_config_fetch-retries"},
         "NPM_CONFIG_FETCH-RETRIES=3",
         {},
         "",
         "",
         false},
        {"fetch-retries set in another letter case",
         {"npm_config_fetch_retries", "npm_config_fetch-retries"},
         "Npm_Config_Fetch_Retries=5",
         {},
         "",
         "",
         false},
        {"fetch-timeout not set",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "",
         {},
         "npm_config_fetch_timeout=3000",
         "",
         true},
        {"fetch-timeout set with a dash",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "NPM_CONFIG_FETCH-TIMEOUT=60000",
         {},
         "",
         "",
         false},
        {"fetch-timeout set in another letter case",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "Npm_Config_Fetch_Timeout=120000",
         {},
         "",
         "",
         false},
        {"fetch-timeout empty",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "npm_config_fetch_timeout=",
         {},
         "npm_config_fetch_timeout=3000",
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto setting = [&](const NpmLog& log) {
            V found;
            for (const std::string& name : c.names) {
                for (const std::string& e : log.entries(name)) { found.push_back(e); }
            }
            return found;
        };
        Sandbox box;
        installNpm(box, {"echo 0.0.7", "echo 0.0.7"});
        V own;
        if (!c.own.empty()) {
            box.env[c.own.substr(0, c.own.find('='))] = c.own.substr(c.own.find('=') + 1);
            own.push_back(c.own);
        }
        for (const auto& [variable, value] : c.config) { box.env[variable] = value; }
        box.env["VORLAN_E2E_MARK"] = "kept";

        expectBanner(runBanner(box), "当前版本: 0.0.7\n最新版本: 0.0.7\n\n", "banner");
        NpmLog view = npmLog(box, "view");
        ASSERT_EQ(view.args, "view vorlan version");
        EXPECT_EQ(setting(view), c.added && !c.view.empty() ? V{c.view} : own);
        EXPECT_EQ(view.entries("VORLAN_E2E_MARK"), V{"VORLAN_E2E_MARK=kept"});
        EXPECT_FALSE(npmLog(box, "config").ran) << "the banner asked for npm's configuration";

        Outcome r = box.run({"update"});
        if (installedCommandRunsHere(box)) { EXPECT_EQ(r.status, 0) << r.err; }
        NpmLog install = npmLog(box, "install");
        ASSERT_EQ(install.args, "install -g vorlan@latest");
        EXPECT_EQ(setting(install), c.added && !c.install.empty() && !box.wine() ? V{c.install} : own);
        EXPECT_EQ(install.entries("VORLAN_E2E_MARK"), V{"VORLAN_E2E_MARK=kept"});
        // Only the user's own allow-scripts, not empty, spares the question.
        const bool ownAllowScripts = c.names[0] == allowScripts && !c.own.empty() && c.own.back() != '=';
        NpmLog config = npmLog(box, "config");
        if (box.wine() || ownAllowScripts) {
            EXPECT_FALSE(config.ran);
        } else {
            // As the global install reads it: a project's .npmrc in the current folder does not count.
            EXPECT_EQ(config.args, "config get allow-scripts -g");
            EXPECT_EQ(config.stdinLine, "") << "npm's stdin must be the null device";
            EXPECT_EQ(config.entries(allowScripts), c.names[0] == allowScripts ? own : V{})
                << "the question changed the answer";
        }
    }
}

TEST(ChildStatus, AParentThatIgnoresChildSignalsHidesNoFailure) {
    // Some service managers and wrappers start programs with SIGCHLD ignored: the system then reaps every
    // child itself, and a status the program never learns must not read as success. The children get the
    // default disposition back, claude too.
    Sandbox probe;
    if (probe.wine()) { GTEST_SKIP() << "POSIX signal dispositions"; }
    auto ignoringChildren = [](ProcessOptions options) {
        options.inChild = [] {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGCHLD, &ignore, nullptr);
        };
        return options;
    };
    {
        SCOPED_TRACE("banner over a failing npm view");
        Sandbox box;
        installNpm(box, {"exit 3", ""});
        box.writeKey("work", "k");
        ProcessResult r = runProcess(ignoringChildren(box.options({}, "typed\n")));
        expectBanner({r.status, r.out, r.err}, "当前版本: 0.0.7\n\n", "failing view");
    }
    {
        SCOPED_TRACE("update over a failing npm install");
        Sandbox box;
        installNpm(box, {"exit 3", ""});
        ProcessResult r = runProcess(ignoringChildren(box.options({"update"})));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Updating vorlan...\n");
        EXPECT_EQ(r.err, "Update failed: exit status 3\n");
    }
    {
        SCOPED_TRACE("launch");
        Sandbox box;
        box.writeKey("work", "k");
        // claude, as a script: the signals its process ignores, a mask in hexadecimal (SIGCHLD is bit 16).
        writeFile(box.bin / "claude",
                  "#!/bin/sh\nwhile read -r name mask; do\n"
                  "  if [ \"$name\" = SigIgn: ]; then echo \"$mask\" > \"$CLAUDE_MARK\"; fi\n"
                  "done < /proc/self/status\n");
        fs::permissions(box.bin / "claude", fs::perms::owner_all);
        box.env["CLAUDE_MARK"] = box.native(box.root / "ignored");
        ProcessResult r = runProcess(ignoringChildren(box.options({"work"})));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string ignored = fileText(box.root / "ignored");
        ASSERT_FALSE(ignored.empty()) << "claude did not run";
        EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGCHLD - 1)), 0u) << "SigIgn " << ignored;
    }
}

// An ELF header naming the machine (62 x86-64, 183 arm64), and nothing after it: no program at all.
std::string elfHeader(unsigned char machine) {
    std::string header(64, '\0');
    header.replace(0, 7,
                   "\x7f"
                   "ELF\x02\x01\x01");
    header[16] = 2;
    header[18] = static_cast<char>(machine);
    return header;
}

TEST(Update, OnPosixTheInstalledCommandIsThisMachinesProgram) {
    // npm skips the package's install script when the user turned scripts off, and the command then stays
    // the Windows program. The update puts the package's program for this machine in its place and runs
    // it; it says "Update completed!" only when that printed its version.
    Sandbox probe;
    if (probe.wine()) { GTEST_SKIP() << "the Windows program at the bin path is Windows' own"; }
    const std::string program = fileText(target().vorlan);
    ASSERT_GT(program.size(), 64u);
    const unsigned char machine = static_cast<unsigned char>(program[18]);
    ASSERT_TRUE(machine == 62 || machine == 183) << "the program under test is no x86-64 or arm64 program";
    const std::string platform = machine == 62 ? "linux-x64" : "linux-arm64";
    const std::string foreign = elfHeader(machine == 62 ? 183 : 62) + program.substr(64);
    const std::string windows = "MZ" + std::string(510, '\0');
    const std::string fakeClaude = fileText(target().fakeClaude);
    const bool claudeIsThisMachines =
        fakeClaude.size() > 64 && static_cast<unsigned char>(fakeClaude[18]) == machine;

    struct Case {
        std::string label;
        std::string command;                             // at the package's bin path after npm ran
        std::optional<std::string> native, otherNative;  // native/vorlan-<platform>, and the other one
        std::map<std::string, std::string> env;
        bool runs;            // the update runs a program of this machine
        std::string failure;  // the end of "Update failed: ", "" for success; "…" ends a prefix
        std::string left;     // what the bin path holds afterwards
        rlim_t memory = 0;    // the update's address space at most, 0: no bound
    };
    std::vector<Case> cases = {
        {"the Windows program", windows, program, foreign, {}, true, "", program},
        {"the other machine's program", foreign, program, std::nullopt, {}, true, "", program},
        {"already this machine's program", program, std::nullopt, std::nullopt, {}, true, "", program},
        {"no native program", windows, std::nullopt, program, {}, false, "no native", windows},
        {"a native program for the other machine",
         windows,
         foreign,
         program,
         {},
         false,
         "wrong native",
         windows},
        {"this machine's header, but no program",
         elfHeader(machine),
         program,
         std::nullopt,
         {},
         false,
         "version: …",
         elfHeader(machine)},
        {"npm root -g fails",
         windows,
         program,
         std::nullopt,
         {{"NPM_ROOT_STATUS", "1"}},
         false,
         "npm root -g: exit status 1",
         windows},
        {"npm root -g prints nothing",
         windows,
         program,
         std::nullopt,
         {{"NPM_ROOT", ""}},
         false,
         "npm root -g named no folder",
         windows},
        {"npm root -g names another folder",
         windows,
         program,
         std::nullopt,
         {{"NPM_ROOT", "/nonexistent"}},
         false,
         "npm root -g named /nonexistent: open /nonexistent/vorlan/bin/vorlan.exe: No such file or directory",
         windows},
        // A preloaded module or a deprecated setting makes npm warn first, on standard output too.
        {"npm root -g warns before the folder",
         windows,
         program,
         std::nullopt,
         {{"NPM_ROOT", "npm warn config init.module is deprecated\n\n <root> \n"}},
         true,
         "",
         program},
    };
    if (claudeIsThisMachines) {
        cases.push_back({"a program that prints no version",
                         fakeClaude,
                         std::nullopt,
                         std::nullopt,
                         {},
                         true,
                         "version printed no \"vorlan version\" line",
                         fakeClaude});
        // A wrapper or a preloaded library may print first: the version line is any line.
        cases.push_back({"a program that prints its version after another line",
                         fakeClaude,
                         std::nullopt,
                         std::nullopt,
                         {{"FAKE_CLAUDE_PRINT", "warning: an old library\nvorlan version 0.0.9\n"}},
                         true,
                         "",
                         fakeClaude});
        cases.push_back({"a program that prints its version last, without a line end",
                         fakeClaude,
                         std::nullopt,
                         std::nullopt,
                         {{"FAKE_CLAUDE_PRINT", "a\n\nb\nvorlan version 0.0.9"}},
                         true,
                         "",
                         fakeClaude});
        cases.push_back({"a program that prints the words inside a line",
                         fakeClaude,
                         std::nullopt,
                         std::nullopt,
                         {{"FAKE_CLAUDE_PRINT", "this is not vorlan version 0.0.9\n"}},
                         true,
                         "version printed no \"vorlan version\" line",
                         fakeClaude});
        cases.push_back({"a program that fails",
                         fakeClaude,
                         std::nullopt,
                         std::nullopt,
                         {{"FAKE_CLAUDE_STATUS", "3"}},
                         true,
                         "version: exit status 3",
                         fakeClaude});
        // A program that hangs, or writes without end, is killed once the time for an answer is up.
        cases.push_back({"a program that never ends",
                         fakeClaude,
                         std::nullopt,
                         std::nullopt,
                         {{"FAKE_CLAUDE_SLEEP_MS", "3000000"}},
                         true,
                         "version: did not answer within 10 s",
                         fakeClaude});
        cases.push_back({"a program that prints its version, then without end",
                         fakeClaude,
                         std::nullopt,
                         std::nullopt,
                         {{"FAKE_CLAUDE_PRINT", "vorlan version 0.0.9\n"}, {"FAKE_CLAUDE_FLOOD", "1"}},
                         true,
                         "version: did not answer within 10 s",
                         fakeClaude,
                         // What it wrote in that time is not all kept.
                         rlim_t{1} << 30});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box;
        if (c.runs && !installedCommandRunsHere(box)) { continue; }
        installNpm(box, {"echo 'changed 1 package'", ""});
        placeFile(installedCommand(box), c.command);
        const fs::path native = installedPackage(box) / "native" / ("vorlan-" + platform);
        const fs::path otherNative = installedPackage(box) / "native" /
                                     (platform == "linux-x64" ? "vorlan-linux-arm64" : "vorlan-linux-x64");
        if (c.native) { placeFile(native, *c.native, fs::perms::owner_read | fs::perms::owner_write); }
        if (c.otherNative) { placeFile(otherNative, *c.otherNative); }
        for (const auto& [name, value] : c.env) {
            std::string text = value;
            if (std::size_t at = text.find("<root>"); at != std::string::npos) {
                text.replace(at, 6, box.native(installedPackage(box).parent_path()));
            }
            box.env[name] = text;
        }
        struct stat before{};
        ::stat(installedCommand(box).c_str(), &before);

        // A umask that would leave the command runnable by its owner alone.
        ProcessOptions options = box.options({"update"});
        const rlim_t memory = c.memory;
        options.inChild = [memory] {
            ::umask(077);
            rlimit bound{memory, memory};
            if (memory != 0) { ::setrlimit(RLIMIT_AS, &bound); }
        };
        if (memory != 0) {
            // The sanitizer build reserves more address space than that before it starts.
            ProcessOptions probe = box.options({"version"});
            probe.inChild = options.inChild;
            if (!runProcess(probe).out.starts_with("vorlan version ")) { continue; }
        }
        ProcessResult r = runProcess(options);

        const std::string cmd = installedCommand(box).string();
        std::string failure = c.failure;
        if (failure == "no native") {
            failure = cmd + " is not a program for " + platform + ", and the package has no native/vorlan-" +
                      platform + ": open " + native.string() + ": No such file or directory";
        }
        if (failure == "wrong native") {
            failure = cmd + " is not a program for " + platform + ", and neither is " + native.string();
        }
        if (failure.starts_with("version")) { failure = cmd + " " + failure; }
        // Every failure says how to repair it.
        const std::string repair = "; to repair, run: npm install -g vorlan --allow-scripts=vorlan\n";
        if (failure.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "Updating vorlan...\nchanged 1 package\nUpdate completed!\n");
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "Updating vorlan...\nchanged 1 package\n");
            std::string prefix = "Update failed: " + failure;
            if (prefix.ends_with("…")) {
                prefix.erase(prefix.size() - std::string("…").size());
                EXPECT_TRUE(r.err.starts_with(prefix) && r.err.ends_with(repair) &&
                            r.err.find('\n') == r.err.size() - 1)
                    << r.err;
            } else {
                EXPECT_EQ(r.err, prefix + repair);
            }
        }
        EXPECT_TRUE(fileText(installedCommand(box)) == c.left) << "the command holds other bytes";
        struct stat after{};
        ASSERT_EQ(::stat(installedCommand(box).c_str(), &after), 0);
        if (c.left != c.command) {
            EXPECT_EQ(after.st_mode & 07777, 0755u);
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino) << "a command that was left as it was is rewritten";
        }
        // Nothing is left beside it.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(installedCommand(box).parent_path())) {
            names.push_back(e.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"vorlan.exe"});
    }
}

TEST(Update, OnPosixALinkAtTheCommandIsReplacedNotWrittenThrough) {
    // The command npm linked may itself be a symbolic link to a file outside the package (a user's or
    // another tool's). The update puts this machine's program at the command's entry, as npm's own install
    // would, and leaves the file the link led to as it was.
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "the Windows program at the bin path is Windows' own"; }
    if (!installedCommandRunsHere(box)) { GTEST_SKIP() << "the update runs the command it placed"; }
    const std::string program = fileText(target().vorlan);
    const std::string windows = "MZ" + std::string(510, '\0');
    const unsigned char machine = static_cast<unsigned char>(program[18]);
    installNpm(box, {"echo 'changed 1 package'", ""});
    const fs::path outside = box.root / "elsewhere" / "vorlan.exe";
    placeFile(outside, windows, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(installedCommand(box));
    fs::create_symlink(outside, installedCommand(box));
    placeFile(installedPackage(box) / "native" / (machine == 62 ? "vorlan-linux-x64" : "vorlan-linux-arm64"),
              program);

    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Updating vorlan...\nchanged 1 package\nUpdate completed!\n");
    EXPECT_FALSE(fs::is_symlink(installedCommand(box)));
    EXPECT_TRUE(fileText(installedCommand(box)) == program) << "the command is not this machine's program";
    EXPECT_TRUE(fileText(outside) == windows) << "the file outside the package was written";
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Update, OnPosixAFailedPlacementNamesTheCommandThatRepairsIt) {
    // Putting the program in place fails (here a file size limit stops the write): the failure names the
    // exact command that does it, quoted for the shell, which then repairs the command.
    Sandbox box;
    if (box.wine()) { GTEST_SKIP() << "the Windows program at the bin path is Windows' own"; }
    if (!installedCommandRunsHere(box)) { GTEST_SKIP() << "the repaired command is run"; }
    const std::string program = fileText(target().vorlan);
    const std::string platform = static_cast<unsigned char>(program[18]) == 62 ? "linux-x64" : "linux-arm64";
    installNpm(box, {"echo 'changed 1 package'", ""});
    // A global folder whose name a shell would split and end at the quote.
    const fs::path root = box.root / "npm's global" / "lib";
    const fs::path package = root / "vorlan", command = package / "bin" / "vorlan.exe";
    const fs::path native = package / "native" / ("vorlan-" + platform);
    placeFile(command, "MZ" + std::string(510, '\0'));
    placeFile(native, program);
    box.env["NPM_ROOT"] = box.native(root);

    ProcessOptions options = box.options({"update"});
    options.inChild = [] {
        rlimit limit{1 << 16, 1 << 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
    };
    ProcessResult r = runProcess(options);
    const std::string quotedNative =
        "'" + box.root.string() + "/npm'\\''s global/lib/vorlan/native/vorlan-" + platform + "'";
    const std::string quotedCommand =
        "'" + box.root.string() + "/npm'\\''s global/lib/vorlan/bin/vorlan.exe'";
    const std::string repair = "install -m 755 " + quotedNative + " " + quotedCommand;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Update failed: " + command.string() + " is not a program for " + platform +
                         ", and putting " + native.string() + " in its place failed: write " +
                         command.string() + ": File too large; to repair, run: " + repair + "\n");
    ASSERT_EQ(fileText(command).substr(0, 2), "MZ");

    ProcessResult repaired = runProcess(
        {.argv = {"/bin/sh", "-c", repair}, .env = {"PATH=/usr/bin:/bin"}, .cwd = box.cwd.string()});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    ProcessResult version = runProcess({.argv = {command.string(), "version"}, .cwd = box.cwd.string()});
    EXPECT_EQ(version.out, "vorlan version 0.0.7\n");
}

// The repair reads the command and the package's program whole: a FIFO there would wait for a writer, a
// device give bytes for ever, a huge file fill the memory. Each is refused at once.
TEST(Update, PackageFilesThatAreNoRegularFilesAreRefusedAtOnce) {
    Sandbox probe;
    if (probe.wine()) { GTEST_SKIP() << "the repair is POSIX's"; }
    const std::string program = fileText(target().vorlan);
    const std::string platform = static_cast<unsigned char>(program[18]) == 62 ? "linux-x64" : "linux-arm64";
    enum Where { kCommand, kNative };
    const struct {
        Where where;
        std::string what;  // "fifo", "zero" (a link to /dev/zero) or "huge"
        std::string cause;
    } cases[] = {
        {kCommand, "fifo", "a FIFO, not a regular file"},
        {kNative, "fifo", "a FIFO, not a regular file"},
        {kNative, "zero", "a character device, not a regular file"},
        {kNative, "huge", "larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what + (c.where == kCommand ? " at bin/vorlan.exe" : " at native/"));
        Sandbox box;
        installNpm(box, {"echo 'changed 1 package'", ""});
        const fs::path command = installedCommand(box);
        const fs::path native = installedPackage(box) / "native" / ("vorlan-" + platform);
        placeFile(command, "MZ" + std::string(510, '\0'));
        placeFile(native, program);
        const fs::path file = c.where == kCommand ? command : native;
        fs::remove(file);
        if (c.what == "fifo") { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }
        if (c.what == "zero") { fs::create_symlink("/dev/zero", file); }
        if (c.what == "huge") {
            writeFile(file, "");
            fs::resize_file(file, (64u << 20) + 1);  // sparse: no disk is filled
        }
        ProcessOptions options = box.options({"update"});
        options.timeoutMs = 20000;  // a guard against the hang, not a measure
        ProcessResult r = runProcess(options);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Updating vorlan...\nchanged 1 package\n");
        const std::string op = c.what == "huge" ? "read " : "open ";
        const std::string cause = op + file.string() + ": " + c.cause;
        const std::string root = installedPackage(box).parent_path().string();
        EXPECT_EQ(r.err, "Update failed: " +
                             (c.where == kCommand
                                  ? "npm root -g named " + root + ": " + cause
                                  : command.string() + " is not a program for " + platform +
                                        ", and the package has no native/vorlan-" + platform + ": " + cause) +
                             "; to repair, run: npm install -g vorlan --allow-scripts=vorlan\n");
        EXPECT_EQ(fs::symlink_status(file).type(), c.what == "fifo"   ? fs::file_type::fifo
                                                   : c.what == "zero" ? fs::file_type::symlink
                                                                      : fs::file_type::regular);
    }
}

TEST(Update, WithoutNpmOnTheSearchPath) {
    const std::string notFound = "Update failed: exec: \"npm\": executable file not found in ";
    const std::string relative =
        "Update failed: exec: \"npm\": cannot run executable found relative to current directory\n";
    Sandbox box;
    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Updating vorlan...\n");
    EXPECT_EQ(r.err, notFound + (box.wine() ? "%PATH%" : "$PATH") + "\n");

    // Found only through the current directory: Windows looks there first, POSIX through an empty entry.
    installNpm(box, {"exit 0", "exit /b 0"}, box.cwd);
    std::string path = box.wine() ? "" : ":";
    box.env["PATH"] = path += box.native(box.bin);
    r = box.run({"update"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, relative);
    EXPECT_FALSE(npmLog(box, "install").ran);
}

TEST(Update, NpmCmdWhosePathCmdWouldExpandStartsByItsShortPathOrFails) {
    // cmd.exe puts a set variable's value in place of %NAME% in the script's path, and would then run
    // nothing, or another npm. A longer folder name has a short one without it.
    Sandbox probe;
    if (!probe.wine()) { GTEST_SKIP() << "Windows batch files"; }
    struct Case {
        std::string dir;
        bool starts;
    } cases[] = {{"tools%PATH%folder", true}, {"p%PATH%q", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        Sandbox box;
        fs::path dir = box.root / c.dir;
        fs::create_directories(dir);
        installNpm(box, {"", "echo 0.0.8"}, dir);
        box.env["PATH"] = box.native(dir);
        Outcome r = box.run({"update"});
        EXPECT_EQ(npmLog(box, "install").ran, c.starts);
        if (c.starts) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "Updating vorlan...\n" + npmLine(box, "0.0.8") + "Update completed!\n");
            expectBanner(runBanner(box), "当前版本: 0.0.7\n最新版本: 0.0.8\n" + kHint + "\n", c.dir);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Updating vorlan...\n");
        EXPECT_EQ(
            r.err,
            "Update failed: fork/exec " + box.native(dir / "npm.cmd") +
                ": cmd.exe would read %PATH% in this path as the variable's value; rename the folder\n");
        // The version check says nothing of npm that cannot start.
        expectBanner(runBanner(box), "当前版本: 0.0.7\n\n", c.dir);
        EXPECT_FALSE(npmLog(box, "view").ran);
    }
}

TEST(Update, AFailedNpmThatChangedTheCommandPutsItBackOrNamesTheRepair) {
    // npm failed half way, after it had written something else at the command's name. On Windows the
    // original, set aside, takes the name again; on POSIX nothing was set aside, and the failure says how to
    // repair the command.
    struct Case {
        std::string label, sh, cmd;
        bool changed;
    } cases[] = {
        {"left alone", "exit 1", "exit /b 1", false},
        {"removed", "/bin/rm -f \"$CMD\"; exit 1", "del \"%CMD%\"\r\nexit /b 1", true},
        {"another program", "/bin/rm -f \"$CMD\"; /bin/cp \"$OTHER\" \"$CMD\"; exit 1",
         "del \"%CMD%\"\r\ncopy /y \"%OTHER%\" \"%CMD%\" >NUL\r\nexit /b 1", true},
        {"cut short", "/bin/rm -f \"$CMD\"; /usr/bin/head -c 100 \"$OTHER\" > \"$CMD\"; exit 1",
         "del \"%CMD%\"\r\ntype NUL > \"%CMD%\"\r\nexit /b 1", true},
        {"an empty folder", "/bin/rm -f \"$CMD\"; /bin/mkdir \"$CMD\"; exit 1",
         "del \"%CMD%\"\r\nmkdir \"%CMD%\"\r\nexit /b 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box;
        installNpm(box, {c.sh, c.cmd});
        const fs::path installed = installedCommand(box);
        const std::string original = fileText(installed);
        placeFile(box.root / "other.exe", fileText(target().fakeClaude));
        box.program = installed;
        box.env["CMD"] = box.native(installed);
        box.env["OTHER"] = box.native(box.root / "other.exe");
        Outcome r = box.run({"update"});
        EXPECT_EQ(r.status, 1);
        if (box.wine()) {
            EXPECT_EQ(r.err, "Update failed: exit status 1\n");
            EXPECT_TRUE(fs::is_regular_file(installed) && fileText(installed) == original)
                << "the command is gone or changed";
            EXPECT_EQ(box.run({"version"}).out, "vorlan version 0.0.7\n");
        } else {
            EXPECT_EQ(r.err, "Update failed: exit status 1" +
                                 std::string(c.changed ? "; to repair, run: npm install -g vorlan "
                                                         "--allow-scripts=vorlan"
                                                       : "") +
                                 "\n");
        }
    }
}

// Under Windows (and wine) the running program's file cannot be deleted or overwritten, only renamed.
// These cases run a copy placed as npm installs it and a fake npm that replaces that very file.
class RunningUpdate : public testing::Test {
  protected:
    void SetUp() override {
        if (!box.wine()) { GTEST_SKIP() << "the lock on a running program is Windows behaviour"; }
        installed = installedCommand(box);
        aside = installedPackage(box).parent_path() / ".vorlan-old";
        original = fileText(target().vorlan);
        place(installed, original);
        box.program = installed;
        installNpm(box, {"",
                         "del \"%VORLAN_EXE%\" 2>NUL\r\nif exist \"%VORLAN_EXE%\" exit /b 7\r\n"
                         "copy /y \"%NEW_EXE%\" \"%VORLAN_EXE%\" >NUL\r\nif errorlevel 1 exit /b 8"});
        box.env["VORLAN_EXE"] = box.native(installed);
    }
    void place(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        writeFile(file, content);
    }
    // The new version npm installs: still the real program, told apart by bytes appended to it.
    void offer(const std::string& mark) {
        place(box.root / "new.exe", original + mark);
        box.env["NEW_EXE"] = box.native(box.root / "new.exe");
    }
    std::vector<std::string> asideFiles() {
        std::vector<std::string> contents;
        if (!fs::exists(aside)) { return contents; }
        for (const auto& e : fs::directory_iterator(aside)) { contents.push_back(fileText(e.path())); }
        return contents;
    }

    Sandbox box;
    fs::path installed, aside;
    std::string original;
};

TEST_F(RunningUpdate, NpmReplacesTheRunningProgram) {
    offer("#1");
    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Updating vorlan...\nUpdate completed!\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fileText(installed), original + "#1");
    // The old program stays aside until a later run can remove it.
    EXPECT_EQ(asideFiles(), std::vector<std::string>{original});

    // The next update, run by the new program, removes that copy and moves itself aside in turn.
    offer("#2");
    r = box.run({"update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileText(installed), original + "#2");
    EXPECT_EQ(asideFiles(), std::vector<std::string>{original + "#1"});
}

TEST_F(RunningUpdate, ANewProgramThatDoesNotRunIsReplacedByTheOldOne) {
    // npm ends with status 0, yet what it left at the command's name cannot be the command: an antivirus
    // quarantined the new unsigned program, or the download was cut. The original, set aside before the
    // install, takes the name again and the update fails, naming the file and the reinstall.
    place(box.root / "silent.exe", fileText(target().fakeClaude));
    box.env["SILENT_EXE"] = box.native(box.root / "silent.exe");
    const std::string clear = "del \"%VORLAN_EXE%\"\r\nif exist \"%VORLAN_EXE%\" exit /b 7\r\n";
    const std::string path = box.native(installed);
    const std::string open = "open " + path + ": ";
    const std::string silent = clear + "copy /y \"%SILENT_EXE%\" \"%VORLAN_EXE%\" >NUL";
    struct Case {
        std::string label, npm, wrong;  // wrong: what the failure says of the file
        std::map<std::string, std::string> env{};
    } cases[] = {
        {"removed", clear, open + "File not found."},
        {"removed with its folder",
         clear + "rd \"%VORLAN_EXE%\\..\"\r\nif exist \"%VORLAN_EXE%\\..\" exit /b 8",
         open + "Path not found."},
        {"emptied", clear + "type NUL > \"%VORLAN_EXE%\"", path + " version: fork/exec " + path + ": "},
        {"a folder", clear + "mkdir \"%VORLAN_EXE%\"", open + "is a directory"},
        {"no version line", silent, path + " version printed no \"vorlan version\" line"},
        // The crash still holds the program's image a moment after it has ended.
        {"crashes after its version",
         silent,
         path + " version: ",
         {{"FAKE_CLAUDE_PRINT", "vorlan version 0.0.9\n"}, {"FAKE_CLAUDE_CRASH", "1"}}},
        // Killed once the time for an answer is up, and its image then gives way to the original.
        {"hangs",
         silent,
         path + " version: did not answer within 10 s",
         {{"FAKE_CLAUDE_SLEEP_MS", "3000000"}}},
        {"prints its version, then without end",
         silent,
         path + " version: did not answer within 10 s",
         {{"FAKE_CLAUDE_PRINT", "vorlan version 0.0.9\n"}, {"FAKE_CLAUDE_FLOOD", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Put back by the case before, and not written again while wine may still hold its image.
        if (fileText(installed) != original) { place(installed, original); }
        fs::remove_all(aside);
        installNpm(box, {"", c.npm});
        for (const auto& [name, value] : c.env) { box.env[name] = value; }
        Outcome r = box.run({"update"});
        for (const auto& [name, value] : c.env) { box.env.erase(name); }
        // Wine's own report of a crash, which Windows does not write.
        for (std::size_t at; (at = r.err.find("wine: Unhandled")) != std::string::npos;) {
            r.err.erase(at, r.err.find('\n', at) + 1 - at);
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Updating vorlan...\n");
        EXPECT_TRUE(r.err.starts_with("Update failed: ")) << r.err;
        EXPECT_NE(r.err.find(c.wrong), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("%1"), std::string::npos)
            << "a system message's insert left unfilled: " << r.err;
        EXPECT_TRUE(r.err.ends_with("; to repair, run: npm install -g vorlan\n")) << r.err;
        EXPECT_TRUE(fs::is_regular_file(installed) && fileText(installed) == original)
            << "the command is gone or changed";
        EXPECT_TRUE(asideFiles().empty()) << asideFiles().size() << " files aside";
        Outcome version = box.run({"version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "vorlan version 0.0.7\n");
    }
}

TEST_F(RunningUpdate, WhereTheOriginalCannotGoBackTheFailureSaysWhereItIs) {
    // npm left a folder with contents at the name: nothing the original may replace.
    installNpm(box, {"", "del \"%VORLAN_EXE%\"\r\nmkdir \"%VORLAN_EXE%\"\r\necho x> \"%VORLAN_EXE%\\f\""});
    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 1);
    const std::string start =
        "Update failed: npm root -g named " + box.native(installedPackage(box).parent_path()) + ": open " +
        box.native(installed) +
        ": is a directory; to repair, run: npm install -g vorlan; the old program is at ";
    ASSERT_TRUE(r.err.starts_with(start) && r.err.ends_with("\n")) << r.err;
    const std::string at = r.err.substr(start.size(), r.err.size() - start.size() - 1);
    EXPECT_EQ(asideFiles(), std::vector<std::string>{original});
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(at, box.native(fs::directory_iterator(aside)->path()));
}

TEST_F(RunningUpdate, AFailedUpdateLeavesTheProgramInPlace) {
    installNpm(box, {"", ">&2 echo npm error code ECONNREFUSED\r\nexit /b 1"});
    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "npm error code ECONNREFUSED\r\nUpdate failed: exit status 1\n");
    EXPECT_EQ(fileText(installed), original);
    EXPECT_FALSE(fs::exists(aside));
}

TEST_F(RunningUpdate, AFailedNpmThatRemovedTheProgramPutsItBack) {
    // An install cut short (a full disk, npm killed half way) after npm took the old package away: the
    // name holds no file, perhaps not even its folder, and the original returns there.
    const char* fakeNpm = std::getenv("FAKE_NPM");
    ASSERT_TRUE(fakeNpm) << "FAKE_NPM must be set for the wine cases";
    for (const char* mode : {"delete-and-fail", "delete-folder-and-fail"}) {
        SCOPED_TRACE(mode);
        place(installed, original);
        fs::remove_all(aside);
        fs::copy_file(fakeNpm, box.bin / "npm.exe", fs::copy_options::overwrite_existing);
        box.env["FAKE_NPM_MODE"] = mode;
        Outcome r = box.run({"update"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Update failed: exit status 1\n");
        EXPECT_TRUE(fileText(installed) == original) << "the command is gone or changed";
        EXPECT_TRUE(asideFiles().empty()) << asideFiles().size() << " files aside";
        Outcome version = box.run({"version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "vorlan version 0.0.7\n");
    }
}

TEST_F(RunningUpdate, AnUpdateThatInstallsElsewhereLeavesTheProgramInPlace) {
    installNpm(box, {"", "exit /b 0"});
    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileText(installed), original);
    EXPECT_FALSE(fs::exists(aside));
}

TEST_F(RunningUpdate, AnInterruptedUpdateLeavesAWorkingCommand) {
    const int kControlCExit = static_cast<int>(0xC000013AUL);
    // A console interrupt while npm runs is npm's to act on; a killed update leaves the copy at the name.
    const char* fakeNpm = std::getenv("FAKE_NPM");
    ASSERT_TRUE(fakeNpm) << "FAKE_NPM must be set for the wine cases";
    const std::vector<std::string> failed{"Updating vorlan...", "Update failed: exit status 0xc000013a", ""};
    struct Case {
        std::string mode;
        int status;
        std::vector<std::string> screen;
        bool killed;
        int runs = 1;
    } cases[] = {
        // After its message the program ends as npm did, with STATUS_CONTROL_C_EXIT.
        {"ctrl-c", kControlCExit, failed, false},
        {"ctrl-break", kControlCExit, failed, false},
        // npm ends before the program's own share of the event arrives, which must not end the program
        // then. The console's timing decides whether a share comes that late: a few runs see it.
        {"ctrl-c-exit", kControlCExit, failed, false, 5},
        {"kill-parent", 9, {"Updating vorlan...", ""}, true},
    };
    for (const Case& c : cases) {
        for (int run = 1; run <= c.runs; ++run) {
            SCOPED_TRACE(c.mode + ", run " + std::to_string(run));
            place(installed, original);
            fs::remove_all(aside);
            fs::copy_file(fakeNpm, box.bin / "npm.exe", fs::copy_options::overwrite_existing);
            box.env["FAKE_NPM_MODE"] = c.mode;
            ConsoleReport r = runOnConsole(box, "", {}, {"update"});
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.screen, c.screen);
            EXPECT_TRUE(fileText(installed) == original) << "the command is gone or changed";
            // A failed update puts the original back; a killed one leaves it aside for a later update.
            std::vector<std::string> left =
                c.killed ? std::vector<std::string>{original} : std::vector<std::string>{};
            EXPECT_TRUE(asideFiles() == left) << asideFiles().size() << " files aside";
            Outcome version = box.run({"version"});
            EXPECT_EQ(version.status, 0);
            EXPECT_EQ(version.out, "vorlan version 0.0.7\n");
        }
    }

    // The next update removes the copy the killed one left aside, and moves only itself there.
    fs::remove(box.bin / "npm.exe");
    offer("#1");
    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileText(installed) == original + "#1");
    EXPECT_TRUE(asideFiles() == std::vector<std::string>{original}) << asideFiles().size() << " files aside";
}

TEST_F(RunningUpdate, OutsideNpmsLayoutTheProgramIsNotMoved) {
    // The control case: here the fake npm meets the lock itself, which shows the lock is real.
    fs::path elsewhere = box.root / "tools" / "bin" / "vorlan.exe";
    place(elsewhere, original);
    box.program = elsewhere;
    box.env["VORLAN_EXE"] = box.native(elsewhere);
    offer("#1");
    Outcome r = box.run({"update"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Update failed: exit status 7\n");
    EXPECT_EQ(fileText(elsewhere), original);
    EXPECT_FALSE(fs::exists(box.root / "tools" / ".vorlan-old"));
}

}  // namespace
}  // namespace e2e

// The version banner's check with npm: the latest version and the hint, and a check that neither a
// stalled npm nor a process it leaves behind holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "npm_script.h"
#include "sandbox.h"

namespace e2e {
namespace {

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

}  // namespace
}  // namespace e2e

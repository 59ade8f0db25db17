// A child whose start cannot be set up (its standard streams cannot be made) has failed to start: the
// update reports it and ends with status 1, the version check shows no latest version, and the child never
// runs with streams other than the ones it was meant to get. A stream the program itself lacks is no such
// failure.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

const std::string kLaunchLine = "正在使用分组 'work' 启动 Claude...\n";

// A fake npm that answers every command with a version and leaves a mark that it ran.
fs::path installNpm(Sandbox& box) {
    fs::path npm = box.bin / "npm";
    writeFile(npm, "#!/bin/sh\necho ran > \"$NPM_MARK\"\necho 0.0.8\n");
    fs::permissions(npm, fs::perms::owner_all);
    box.env["NPM_MARK"] = box.native(box.root / "npm-ran");
    return npm;
}
bool npmRan(const Sandbox& box) {
    return fs::exists(box.root / "npm-ran");
}

// The options with at most `limit` file descriptors for the program.
ProcessOptions withDescriptorLimit(ProcessOptions options, rlim_t limit) {
    options.inChild = [limit] {
        rlimit r{limit, limit};
        setrlimit(RLIMIT_NOFILE, &r);
    };
    return options;
}

TEST(StartFailure, NoDescriptorsToSpare) {
    Sandbox box;
    if (box.wine() || box.emulated()) { GTEST_SKIP() << "descriptor limits of a native program"; }
    // A program linked dynamically (the sanitizer build) cannot even load its libraries under these limits.
    ProcessResult probe = runProcess(withDescriptorLimit(box.options({"version"}), 0));
    if (!probe.out.starts_with("vorlan version ")) {
        GTEST_SKIP() << "the program under test does not start without descriptors: " << probe.err;
    }
    box.writeKey("work", "k");
    const std::string npm = box.native(installNpm(box));

    // The update gives npm the null device as standard input. With a limit of 0 the child cannot open it,
    // and npm would run with the program's own input.
    ProcessResult r = runProcess(withDescriptorLimit(box.options({"update"}, "typed\n"), 0));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Updating vorlan...\n");
    EXPECT_EQ(r.err, "Update failed: fork/exec " + npm + ": Too many open files\n");

    // The version check's two pipes: none can be made, or only the first. That one is closed again, so the
    // two descriptors left are enough for the groups to be listed after the banner.
    for (rlim_t limit : {0, 3, 5}) {
        SCOPED_TRACE(limit);
        r = runProcess(withDescriptorLimit(box.options({}, "typed\n"), limit));
        EXPECT_FALSE(r.timedOut);
        EXPECT_TRUE(r.out.starts_with("当前版本: 0.0.7\n\n")) << r.out;
        EXPECT_EQ(r.out.find("最新版本"), std::string::npos) << r.out;
        EXPECT_FALSE(npmRan(box));
        if (limit == 5) { EXPECT_EQ(r.out.find("未找到配置"), std::string::npos) << r.out; }
    }
}

// The descriptors a process holds: each number with what it leads to, a pipe or a terminal named by its
// kind only.
std::vector<std::string> openDescriptors(pid_t pid) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::string to = fs::read_symlink(e.path()).string();
        if (to.starts_with("pipe:")) { to = "pipe"; }
        if (to.starts_with("/dev/pts/")) { to = "terminal"; }
        found.push_back(e.path().filename().string() + " " + to);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(StartFailure, AVersionCheckThatCannotStartNpmLeavesNoPipeOpen) {
    // The version check makes npm's two pipes before it starts npm. Whether npm is missing, cannot be
    // started (its interpreter does not exist) or runs and fails, the list that follows the banner holds the
    // same descriptors, and no reading end of those pipes.
    Sandbox probe;
    if (probe.wine() || probe.emulated()) { GTEST_SKIP() << "the descriptors of a native program"; }
    struct Case {
        std::string label;
        std::optional<std::string> npm;
    } cases[] = {{"no npm", std::nullopt},
                 {"npm that cannot start", "#!/nonexistent/interpreter\n"},
                 {"npm that fails", "#!/bin/sh\nexit 3\n"}};
    std::vector<std::string> withoutNpm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box;
        box.writeKey("work", "k");
        if (c.npm) {
            writeFile(box.bin / "npm", *c.npm);
            fs::permissions(box.bin / "npm", fs::perms::owner_all);
        }
        Pty pty(box.options({}));
        ASSERT_TRUE(pty.waitFor("选择配置分组: ")) << pty.output();
        std::vector<std::string> open = openDescriptors(pty.pid());
        pty.type("\x03");  // Ctrl-C leaves the list
        EXPECT_EQ(pty.wait(), 1);
        EXPECT_TRUE(pty.output().starts_with("当前版本: 0.0.7\r\n\r\n")) << pty.output();
        if (!c.npm) {
            withoutNpm = open;
            EXPECT_TRUE(std::find(open.begin(), open.end(), "0 terminal") != open.end());
        } else {
            EXPECT_EQ(open, withoutNpm);
        }
    }
}

TEST(StartFailure, AStandardStreamTheProgramLacksIsNoneForClaudeEither) {
    // A stream the program was started without is not one that failed to be passed on: claude starts
    // without it too.
    Sandbox box;
    box.installClaude();
    box.writeKey("work", "k");
    struct Case {
        int fd;
        std::string stream;  // winwrap's name for it
        std::string out;
    } cases[] = {{0, "in", kLaunchLine}, {1, "out", ""}, {2, "err", kLaunchLine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        fs::remove(box.log);
        ProcessOptions options = box.options({"work"});
        if (box.wine()) {
            options.argv.insert(std::find(options.argv.begin(), options.argv.end(), "--"), "!" + c.stream);
        } else {
            options.inChild = [fd = c.fd] { close(fd); };
        }
        ProcessResult r = runProcess(options);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(box.claudeLog().ran);
    }
}

TEST(StartFailure, NpmGetsItsStreamsThoughTheProgramLacksItsOwn) {
    // The version check's pipes take the lowest numbers free, which in a program started without its
    // standard input or output are those of the streams npm is to get them on: npm still reads the null
    // device and writes to two pipes of its own.
    Sandbox probe;
    if (probe.wine() || probe.emulated()) { GTEST_SKIP() << "the descriptors of a native program"; }
    const std::vector<std::vector<int>> lacking = {{}, {0, 1}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : lacking) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        Sandbox box;
        box.writeKey("work", "k");
        const fs::path mark = box.root / "npm-streams";
        // What npm's descriptors 0 to 2 are, and whether 1 and 2 are one. Tested by the shell itself, before
        // it opens anything that could take a number npm lacks.
        writeFile(
            box.bin / "npm",
            "#!/bin/sh\nfor fd in 0 1 2; do\n"
            "  if [ -p /proc/self/fd/$fd ]; then k=pipe; elif [ -c /proc/self/fd/$fd ]; then k=device;\n"
            "  else k=none; fi\n  kinds=\"$kinds$k \"\ndone\n"
            "if [ /proc/self/fd/1 -ef /proc/self/fd/2 ]; then kinds=\"${kinds}one\"; fi\n"
            "echo \"$kinds\" > \"$NPM_MARK\"\necho 0.0.8\n");
        fs::permissions(box.bin / "npm", fs::perms::owner_all);
        box.env["NPM_MARK"] = box.native(mark);
        ProcessOptions options = box.options({}, "typed\n");
        options.inChild = [closed] {
            for (int fd : closed) { close(fd); }
        };
        ProcessResult r = runProcess(options);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(fileText(mark), "device pipe pipe \n") << r.err;
    }
}

}  // namespace
}  // namespace e2e

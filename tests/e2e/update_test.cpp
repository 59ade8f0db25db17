// The update command: npm's install run and reported, npm not found or not startable, a failed npm.
#include <gtest/gtest.h>
#include <signal.h>

#include "npm_script.h"
#include "sandbox.h"

namespace e2e {
namespace {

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

}  // namespace
}  // namespace e2e

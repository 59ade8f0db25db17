// On Windows, the update of the running program, whose file can only be renamed: moved aside, put back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console.h"
#include "npm_script.h"
#include "sandbox.h"

namespace e2e {
namespace {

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
    // The original is the command again and runs, and `left` is all that is aside.
    void expectTheOriginalRuns(const std::vector<std::string>& left = {}) {
        EXPECT_TRUE(fs::is_regular_file(installed) && fileText(installed) == original)
            << "the command is gone or changed";
        EXPECT_TRUE(asideFiles() == left) << asideFiles().size() << " files aside";
        Outcome version = box.run({"version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "vorlan version 0.0.7\n");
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
        expectTheOriginalRuns();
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
        expectTheOriginalRuns();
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
            // A failed update puts the original back; a killed one leaves it aside for a later update.
            expectTheOriginalRuns(c.killed ? std::vector<std::string>{original} : std::vector<std::string>{});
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

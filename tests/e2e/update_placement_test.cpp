// On POSIX, after npm's install: the update puts this machine's program at the command npm linked, and
// says how to repair where it cannot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <map>
#include <optional>

#include "npm_script.h"
#include "sandbox.h"

namespace e2e {
namespace {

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

}  // namespace
}  // namespace e2e

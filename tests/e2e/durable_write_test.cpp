// What looks the same on the screen whichever way round it happens, read from the order of the system calls
// under strace (POSIX): a key file write that survives a power loss, whether or not the data was flushed;
// the user's terminal mode given back as soon as the list's ending key is read.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "pseudo_terminal.h"
#include "sandbox.h"

namespace e2e {
namespace {

struct Call {
    std::string name;                  // openat, write, fsync, ...
    std::vector<std::string> strings;  // the quoted arguments: paths
    long fd = -1;                      // the first argument, where it is a descriptor
    std::string flags;                 // openat's flags
    long result = -1;
    std::string line;
};

// `strace -f -o` lines: "PID name(args) = result ...". The program has one thread and no child.
std::vector<Call> parseTrace(const std::string& text) {
    std::vector<Call> calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // strace pads the process id and the result to columns: "PID  name(args)    = result".
        std::size_t open = line.find('('), equals = line.rfind(" = ");
        std::size_t close = equals == std::string::npos ? equals : line.rfind(')', equals);
        if (open == std::string::npos || close == std::string::npos || close < open) { continue; }
        std::size_t start = open;
        while (start > 0 &&
               (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_')) {
            --start;
        }
        Call call;
        call.line = line;
        call.name = line.substr(start, open - start);
        std::string args = line.substr(open + 1, close - open - 1);
        call.result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
        call.fd = std::strtol(args.c_str(), nullptr, 10);
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] != '"') { continue; }
            std::string value;
            for (++i; i < args.size() && args[i] != '"'; ++i) {
                if (args[i] == '\\' && i + 1 < args.size()) { ++i; }
                value += args[i];
            }
            call.strings.push_back(value);
        }
        if (call.name == "openat" && call.strings.size() == 1) {
            std::size_t after = args.find("\", ");
            call.flags = after == std::string::npos ? "" : args.substr(after + 3);
        }
        calls.push_back(call);
    }
    return calls;
}

std::optional<fs::path> findStrace() {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && fs::exists(fs::path(dir) / "strace")) { return fs::path(dir) / "strace"; }
    }
    return std::nullopt;
}

TEST(DurableWrite, TheTemporaryFileIsFlushedBeforeTheRenameAndTheDirectoryAfterIt) {
    if (target().wine) { GTEST_SKIP() << "the system calls are those of the POSIX program"; }
    std::optional<fs::path> strace = findStrace();
    if (!strace) { GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)"; }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input, oldKey, key;
        int status;
    } cases[] = {
        {"add a new group", {"add", "work"}, "sk-new-key\n", "", "sk-new-key", 0},
        {"edit replaces a key",
         {"edit", "work"},
         "sk-replacing-key\n",
         "sk-old-key-0123",
         "sk-replacing-key",
         0},
        // The list that follows ends at the end of the piped input.
        {"first run", {}, "work\nsk-first-key\n", "", "sk-first-key", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (!c.oldKey.empty()) { box.writeKey("work", c.oldKey); }
        box.env["ASAN_OPTIONS"] = "detect_leaks=0";  // a sanitizer build's leak check cannot run traced
        const fs::path traceFile = box.root / "trace.txt";
        ProcessOptions options = box.options(c.args, c.input);
        // Where a system has no rename call of its own, renameat stands in for it.
        options.argv.insert(options.argv.begin(),
                            {strace->string(), "-f", "-qq", "-o", traceFile.string(), "-e",
                             "trace=openat,write,fsync,fdatasync,?rename,renameat,renameat2,close", "--"});
        ProcessResult r = runProcess(options);
        std::string trace = fileText(traceFile);
        bool refused = r.err.find("Operation not permitted") != std::string::npos ||
                       r.err.find("ptrace") != std::string::npos || r.err.find("PTRACE") != std::string::npos;
        if (r.status != 0 && trace.empty() && refused) {
            GTEST_SKIP() << "ptrace is not allowed here: " << r.err;
        }
        ASSERT_EQ(r.status, c.status) << r.err;
        ASSERT_EQ(box.readKeyFile("work"), c.key);

        const std::string dir = box.configDir().string(), keyFile = box.keyFile("work").string();
        std::vector<Call> calls = parseTrace(trace);
        std::map<long, std::string> openFiles;  // descriptor: path
        std::string temp;
        long tempFd = -1, written = 0;
        int tempOpened = -1, lastWrite = -1, tempFlushed = -1, renamed = -1, dirFlushed = -1;
        for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
            const Call& call = calls[i];
            std::string path = openFiles.count(call.fd) ? openFiles[call.fd] : "";
            if (call.name == "openat" && call.result >= 0) {
                openFiles[call.result] = call.strings.at(0);
                bool writing = call.flags.find("O_WRONLY") != std::string::npos ||
                               call.flags.find("O_RDWR") != std::string::npos;
                EXPECT_FALSE(writing && call.strings[0] == keyFile) << "written in place: " << call.line;
                if (writing && tempOpened < 0 && fs::path(call.strings[0]).parent_path() == dir) {
                    temp = call.strings[0];
                    tempFd = call.result;
                    tempOpened = i;
                }
            } else if (call.name == "close") {
                if (call.fd == tempFd) { tempFd = -1; }
                openFiles.erase(call.fd);
            } else if (call.name == "write" && tempFd >= 0 && call.fd == tempFd && call.result > 0) {
                written += call.result;
                lastWrite = i;
            } else if ((call.name == "fsync" || call.name == "fdatasync") && call.result == 0) {
                if (tempFd >= 0 && call.fd == tempFd && lastWrite >= 0 && tempFlushed < 0) {
                    tempFlushed = i;
                }
                if (path == dir && renamed >= 0 && dirFlushed < 0) { dirFlushed = i; }
            } else if (call.name.starts_with("rename") && call.result == 0 && call.strings.size() == 2 &&
                       call.strings[0] == temp && call.strings[1] == keyFile) {
                renamed = i;
            }
        }
        ASSERT_GE(tempOpened, 0) << "no new file opened for writing in " << dir << "\n" << trace;
        EXPECT_EQ(written, static_cast<long>(c.key.size())) << trace;
        EXPECT_GE(lastWrite, 0) << trace;
        ASSERT_GE(renamed, 0) << "the temporary file " << temp << " is not renamed over the key file\n"
                              << trace;
        EXPECT_LT(lastWrite, renamed) << trace;
        EXPECT_TRUE(tempFlushed > lastWrite && tempFlushed < renamed)
            << "the temporary file must be flushed after its last write and before the rename\n"
            << trace;
        EXPECT_GT(dirFlushed, renamed) << "the directory must be flushed after the rename\n" << trace;
    }
}

// The program under strace, which sends it `sig` as it flushes its first file: the temporary file of the
// key's write, after it is made and before the rename.
ProcessOptions signalledAtTheFlush(const fs::path& strace, ProcessOptions options, int sig) {
    options.argv.insert(options.argv.begin(),
                        {strace.string(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                         "inject=fsync:signal=" + std::to_string(sig) + ":when=1", "--"});
    return options;
}

bool ptraceRefused(const ProcessResult& r) {
    return r.err.find("Operation not permitted") != std::string::npos ||
           r.err.find("ptrace") != std::string::npos || r.err.find("PTRACE") != std::string::npos;
}

// Ctrl-C, a `kill` or a closed terminal while the key is written: the program ends by the signal, the old
// key (or none) stays, and no temporary file holding the new key is left beside it.
TEST(DurableWrite, ASignalBeforeTheRenameLeavesNoTemporaryFile) {
    if (target().wine) { GTEST_SKIP() << "POSIX signals"; }
    std::optional<fs::path> strace = findStrace();
    if (!strace) { GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)"; }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const std::string oldKey : {"", "sk-old-key-0123"}) {
            SCOPED_TRACE(std::string(strsignal(sig)) +
                         (oldKey.empty() ? ", a new group" : ", a key replaced"));
            Sandbox box;
            if (!oldKey.empty()) { box.writeKey("work", oldKey); }
            box.env["ASAN_OPTIONS"] = "detect_leaks=0";
            ProcessOptions options = signalledAtTheFlush(
                *strace, box.options({oldKey.empty() ? "add" : "edit", "work"}, "sk-new-key\n"), sig);
            ProcessResult r = runProcess(options);
            if (r.status != 128 + sig && ptraceRefused(r)) {
                GTEST_SKIP() << "ptrace is not allowed here: " << r.err;
            }
            EXPECT_EQ(r.status, 128 + sig) << r.err;
            EXPECT_EQ(filesIn(box.configDir()),
                      oldKey.empty() ? std::vector<std::string>{} : std::vector<std::string>{"work.key"});
            EXPECT_EQ(box.readKeyFile("work"), oldKey.empty() ? std::nullopt : std::optional(oldKey));
        }
    }
}

// A kill, which no program can act on (on Windows also Ctrl-C or a closed console during the write), leaves
// the temporary file; the next write to that folder removes it. Nothing else goes: not another run's write
// in progress (a process that is alive), not a file or a folder that only looks like one.
TEST(DurableWrite, WhatAKilledWriteLeftGoesWithTheNextWriteToItsFolder) {
    Sandbox box;
    box.env["ASAN_OPTIONS"] = "detect_leaks=0";
    std::vector<std::string> kept = {".vorlan-1-2-3.tmp.bak", ".vorlan-x-1-2.tmp", "notes.tmp"};
    if (box.wine()) {
        // The file of a process that is gone, as a Windows write ended before its rename leaves it.
        fs::create_directories(box.configDir());
        writeFile(box.configDir() / ".vorlan-4000000000-1-1700000000.tmp", "sk-new-key");
    } else {
        std::optional<fs::path> strace = findStrace();
        if (!strace) { GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)"; }
        ProcessResult r =
            runProcess(signalledAtTheFlush(*strace, box.options({"add", "work"}, "sk-new-key\n"), SIGKILL));
        if (r.status != 128 + SIGKILL && ptraceRefused(r)) {
            GTEST_SKIP() << "ptrace is not allowed here: " << r.err;
        }
        ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
        kept.push_back(".vorlan-" + std::to_string(getpid()) + "-1-1700000000.tmp");  // alive
    }
    std::vector<std::string> left = filesIn(box.configDir());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".vorlan-") && left[0].ends_with(".tmp")) << left[0];
    EXPECT_EQ(fileText(box.configDir() / left[0]), "sk-new-key");
    // Old enough to be a leftover: a fresh file of a process not seen here may be a live writer's in
    // another PID namespace or on another host sharing the folder, and is kept.
    fs::last_write_time(box.configDir() / left[0],
                        fs::file_time_type::clock::now() - std::chrono::minutes(11));
    kept.push_back(box.wine() ? ".vorlan-4000000001-1-1700000000.tmp" : ".vorlan-4194306-1-1700000000.tmp");

    for (const std::string& name : kept) { writeFile(box.configDir() / name, "kept"); }
    fs::create_directory(box.configDir() / ".vorlan-4194305-1-2.tmp");
    kept.push_back(".vorlan-4194305-1-2.tmp");
    kept.push_back("other.key");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(box.run({"add", "other"}, "sk-other\n").status, 0);
    EXPECT_EQ(filesIn(box.configDir()), kept);
}

// The key that ends the list ends the wait for keys: the user's mode comes back before the closing frame
// is drawn, so that keys typed meanwhile are already the terminal's, echoed and edited as usual.
TEST(TerminalOrder, TheUsersModeComesBackBeforeTheListsClosingFrame) {
    if (target().wine) { GTEST_SKIP() << "the system calls are those of the POSIX program"; }
    std::optional<fs::path> strace = findStrace();
    if (!strace) { GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)"; }
    for (const char* key : {"\r", "\x03"}) {  // a choice, and Ctrl-C
        SCOPED_TRACE(key[0] == '\r' ? "Enter" : "Ctrl-C");
        Sandbox box;
        box.installClaude();
        box.writeKey("a", "key-a");
        box.writeKey("b", "key-b");
        box.env["ASAN_OPTIONS"] = "detect_leaks=0";
        const fs::path traceFile = box.root / "trace.txt";
        ProcessOptions options = box.options({});
        options.argv.insert(options.argv.begin(), {strace->string(), "-f", "-qq", "-s", "4096", "-o",
                                                   traceFile.string(), "-e", "trace=ioctl,write", "--"});
        Pty pty(options);
        ASSERT_TRUE(pty.waitFor("选择配置分组")) << pty.output();
        ASSERT_TRUE(pty.waitForMode(isRaw));
        pty.type(key);
        pty.wait();
        std::string trace = fileText(traceFile);
        if (trace.empty()) { GTEST_SKIP() << "ptrace is not allowed here: " << pty.output(); }

        std::vector<Call> calls = parseTrace(trace);
        int raw = -1, restored = -1, closing = -1;
        for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
            const Call& call = calls[i];
            bool setsMode =
                call.name == "ioctl" && call.fd == 0 && call.line.find("TCSETS") != std::string::npos;
            // strace decodes the flags as "c_lflag=ISIG|ICANON|..." or, in its short form, "icanon -echo".
            bool lineMode = call.line.find("ICANON") != std::string::npos ||
                            (call.line.find("icanon") != std::string::npos &&
                             call.line.find("-icanon") == std::string::npos);
            if (setsMode && raw < 0 && !lineMode) { raw = i; }
            if (setsMode && raw >= 0 && restored < 0 && lineMode) { restored = i; }
            // The closing frame's first move: up over the frame, clearing.
            if (call.name == "write" && call.fd == 1 && raw >= 0 && closing < 0 &&
                call.line.find("\\33[1A\\33[2K\\r\\33[1A") != std::string::npos) {
                closing = i;
            }
        }
        ASSERT_GE(raw, 0) << trace;
        ASSERT_GE(restored, 0) << trace;
        ASSERT_GE(closing, 0) << trace;
        EXPECT_LT(restored, closing) << calls[restored].line << "\n" << calls[closing].line;
    }
}

}  // namespace
}  // namespace e2e

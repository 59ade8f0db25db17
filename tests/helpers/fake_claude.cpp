// Stands in for claude in the end-to-end tests: records what it was given and exits as told.
//   FAKE_CLAUDE_LOG     file that receives "arg=", "env=" and "cwd=" lines (UTF-8; on Windows an unpaired
//                       surrogate as the three bytes of its value, so that it shows as itself)
//   FAKE_CLAUDE_STATUS  exit status (default 0)
//   FAKE_CLAUDE_PRINT   text written to standard output before the end
//   FAKE_CLAUDE_FLOOD   "1": after that text, write lines to standard output without end
//   FAKE_CLAUDE_CRASH   "1": after that text, crash on a write through a null pointer
//   FAKE_CLAUDE_SLEEP_MS  wait this long before recording, to be interrupted meanwhile
//   FAKE_CLAUDE_IGNORE_INT  "1": survive the console interrupt
//   FAKE_CLAUDE_READY   file created once the interrupt is set up as told, before the wait
//   FAKE_CLAUDE_HOLD_RAW  "1": after recording, put the terminal in raw mode as a full-screen program does,
//                         write kHolding and wait for a key, a hang-up or a minute
//   FAKE_CLAUDE_CAUGHT  POSIX: catch every signal that would end it but its own faults, wait (before
//   FAKE_CLAUDE_READY is
//                       made) until one comes, write "caught N" to this file and then go on as usual, as
//                       claude ends itself in order
//   FAKE_CLAUDE_GO      with FAKE_CLAUDE_CAUGHT: once caught, wait until this file exists before going on
//   FAKE_CLAUDE_END_BY  "INT" or "QUIT": at the end, die as that console interrupt ends a program (on
//                       Windows as Ctrl-C does: exit status STATUS_CONTROL_C_EXIT)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

static const char kHolding[] = "fake claude holds the terminal";

#ifdef _WIN32
#include <windows.h>

static void holdTerminalRaw() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(in, &mode)) {
        SetConsoleMode(in, mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kHolding, sizeof kHolding - 1, &written, nullptr);
    WaitForSingleObject(in, 60000);
}

static std::string utf8(const std::wstring& w) {
    std::string s;
    for (std::size_t i = 0; i < w.size(); ++i) {
        unsigned long c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
        }
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            s += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                  static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    return s;
}

static std::vector<std::string> environment() {
    std::vector<std::string> env;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) { env.push_back(utf8(p)); }
    FreeEnvironmentStringsW(block);
    return env;
}

static std::string currentDirectory() {
    wchar_t cwd[4096];
    GetCurrentDirectoryW(4096, cwd);
    return utf8(cwd);
}

static BOOL WINAPI ignore(DWORD) {
    return TRUE;
}

static void ignoreInterrupt() {
    SetConsoleCtrlHandler(ignore, TRUE);
}

static void waitForSignal(const char*, const char*) {}

static void endBy(const std::string&) {
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
extern char** environ;

// Raw as cfmakeraw gives it, output processing off too: unlike the mode the launcher's list uses.
static void holdTerminalRaw() {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kHolding, sizeof kHolding - 1);
    pollfd key{STDIN_FILENO, POLLIN, 0};
    poll(&key, 1, 60000);
}

static std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) { env.emplace_back(*e); }
    return env;
}

static std::string currentDirectory() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

static void ignoreInterrupt() {
    std::signal(SIGINT, SIG_IGN);
}

static volatile sig_atomic_t caught = 0;

static void onSignal(int sig) {
    caught = sig;
}

static bool exists(const char* path) {
    return access(path, F_OK) == 0;
}

static void waitForSignal(const char* caughtFile, const char* go) {
    struct sigaction handler = {};
    handler.sa_handler = onSignal;
    // Every signal that ends a program and can be caught, but the faults of its own code.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP || sig == SIGSEGV || sig == SIGBUS || sig == SIGILL ||
            sig == SIGFPE || sig == SIGTRAP || sig == SIGABRT || sig == SIGCHLD || sig == SIGCONT ||
            sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU || sig == SIGWINCH || sig == SIGURG) {
            continue;
        }
        sigaction(sig, &handler, nullptr);
    }
    if (const char* ready = std::getenv("FAKE_CLAUDE_READY")) { std::ofstream{ready}; }
    for (int i = 0; i < 60000 && !caught; ++i) { poll(nullptr, 0, 1); }
    const std::string part = std::string(caughtFile) + ".part";
    { std::ofstream(part) << "caught " << caught << "\n"; }
    std::rename(part.c_str(), caughtFile);
    for (int i = 0; go && i < 60000 && !exists(go); ++i) { poll(nullptr, 0, 1); }
}

static void endBy(const std::string& name) {
    int sig = name == "QUIT" ? SIGQUIT : SIGINT;
    std::signal(sig, SIG_DFL);
    raise(sig);
}
#endif

static int fakeClaude(const std::vector<std::string>& args) {
    std::vector<std::string> env = environment();
    std::string dir = currentDirectory();
    if (const char* v = std::getenv("FAKE_CLAUDE_IGNORE_INT"); v && std::string(v) == "1") {
        ignoreInterrupt();
    }
    if (const char* caughtFile = std::getenv("FAKE_CLAUDE_CAUGHT")) {
        waitForSignal(caughtFile, std::getenv("FAKE_CLAUDE_GO"));
    } else if (const char* ready = std::getenv("FAKE_CLAUDE_READY")) {
        std::ofstream{ready};
    }
    if (const char* ms = std::getenv("FAKE_CLAUDE_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    }
    if (const char* log = std::getenv("FAKE_CLAUDE_LOG")) {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        for (const std::string& a : args) { out << "arg=" << a << "\n"; }
        for (const std::string& e : env) { out << "env=" << e << "\n"; }
        out << "cwd=" << dir << "\n";
        out << "end\n";
    }
    if (const char* v = std::getenv("FAKE_CLAUDE_HOLD_RAW"); v && std::string(v) == "1") {
        holdTerminalRaw();
    }
    if (const char* text = std::getenv("FAKE_CLAUDE_PRINT")) { std::fputs(text, stdout); }
    if (const char* v = std::getenv("FAKE_CLAUDE_FLOOD"); v && std::string(v) == "1") {
        const std::string line(1023, 'x');
        while (std::fputs((line + "\n").c_str(), stdout) >= 0) {}
        return 1;
    }
    if (const char* v = std::getenv("FAKE_CLAUDE_CRASH"); v && std::string(v) == "1") {
        std::fflush(stdout);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (const char* by = std::getenv("FAKE_CLAUDE_END_BY")) { endBy(by); }
    const char* status = std::getenv("FAKE_CLAUDE_STATUS");
    return status ? std::atoi(status) : 0;
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) { args.push_back(utf8(argv[i])); }
    return fakeClaude(args);
}
#else
int main(int argc, char** argv) {
    return fakeClaude(std::vector<std::string>(argv, argv + argc));
}
#endif

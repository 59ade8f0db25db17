// A shell's job control in miniature, for the stop cases on a pseudo-terminal: runs the program as the
// terminal's foreground job, in a process group of its own (a session leader's group could not stop).
// Each time the program stops, it takes the terminal back without touching its mode, writes
// "[stopped]\n", reads one line, and continues the program in the foreground, as `fg` does, or in the
// background when the line is "bg", as `bg` does; any other line ends it with status 3. Exits with the
// program's status, 128 + the signal when a signal ended it. With --background first, the program starts
// as a background job (`program &`), without the terminal. With --ttou-ignored first, the program starts
// with SIGTTOU ignored, as a shell that ignores it may hand it on, so that changing the terminal's mode in
// the background no longer stops it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    bool background = false, ttouIgnored = false;
    for (; argc > 1 && std::string_view(argv[1]).starts_with("--"); ++argv, --argc) {
        background = background || std::string_view(argv[1]) == "--background";
        ttouIgnored = ttouIgnored || std::string_view(argv[1]) == "--ttou-ignored";
    }
    if (argc < 2) { return 2; }
    signal(SIGTTOU, SIG_IGN);  // a shell in the background of its own terminal still hands it over
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (!background) { tcsetpgrp(STDIN_FILENO, getpgrp()); }
        if (!ttouIgnored) { signal(SIGTTOU, SIG_DFL); }
        execv(argv[1], argv + 1);
        _exit(127);
    }
    setpgid(job, job);
    if (!background) { tcsetpgrp(STDIN_FILENO, job); }
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) { continue; }
            return 1;
        }
        if (!WIFSTOPPED(status)) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
        tcsetpgrp(STDIN_FILENO, getpgrp());
        static constexpr char kStopped[] = "[stopped]\n";
        if (write(STDOUT_FILENO, kStopped, sizeof kStopped - 1) < 0) { return 1; }
        std::string line;
        for (char c = 0; c != '\n'; line += c) {
            if (read(STDIN_FILENO, &c, 1) <= 0) { return 1; }
        }
        // Anything else is input the program left behind for the shell, such as half a key.
        if (line != "fg\n" && line != "bg\n") {
            static constexpr char kUnexpected[] = "[unexpected input]\n";
            [[maybe_unused]] ssize_t ignored = write(STDOUT_FILENO, kUnexpected, sizeof kUnexpected - 1);
            kill(-job, SIGKILL);
            return 3;
        }
        if (line == "fg\n") { tcsetpgrp(STDIN_FILENO, job); }
        kill(-job, SIGCONT);
    }
}

// POSIX implementation of platform.h (Linux and macOS).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "platform.h"
#include "posix_system.h"
#include "text.h"

extern char** environ;

namespace vorlan {

const Os kNativeOs = Os::kPosix;
#if defined(__linux__) && defined(__x86_64__)
const Machine kElfMachine = Machine::kX64;
#elif defined(__linux__) && defined(__aarch64__)
const Machine kElfMachine = Machine::kArm64;
#else
const Machine kElfMachine = Machine::kOther;  // no program of the package runs here
#endif

namespace {

std::string signalName(int sig) {
    std::string name = strsignal(sig);
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') {
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    }
    return name;
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Reads both pipes until each reaches its end, so a child writing much to either never blocks.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[16384];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) { continue; }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) { continue; }
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) { continue; }
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    for (pollfd& p : fds) {
        if (p.fd >= 0) { ::close(p.fd); }
    }
}

}  // namespace

void resetInheritedSignals() {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &byDefault, nullptr);
}

std::vector<std::string> environmentEntries() {
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) { entries.emplace_back(*e); }
    return entries;
}

std::optional<std::string> getEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) { return std::nullopt; }
    return std::string(value);
}

std::string homeDir() {
    return getEnv("HOME").value_or("");
}

Error makeDirs(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? Error() : systemError("mkdir", path, ENOTDIR);
    }
    std::size_t slash = path.find_last_of('/');
    while (slash != std::string::npos && slash > 0 && path[slash - 1] == '/') { --slash; }
    if (slash != std::string::npos && slash > 0) {
        if (Error parent = makeDirs(path.substr(0, slash))) { return parent; }
    }
    if (::mkdir(path.c_str(), 0700) == 0) { return {}; }
    int code = errno;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return {};  // made meanwhile by another run
    }
    return systemError("mkdir", path, code);
}

namespace {

// What a path that is not a regular file is, in words.
std::string fileKind(mode_t mode) {
    if (S_ISFIFO(mode)) { return "a FIFO"; }
    if (S_ISCHR(mode)) { return "a character device"; }
    if (S_ISBLK(mode)) { return "a block device"; }
    if (S_ISSOCK(mode)) { return "a socket"; }
    return "no regular file";
}

Error refusedKind(const std::string& path, mode_t mode) {
    if (S_ISDIR(mode)) { return systemError("open", path, EISDIR); }
    return "open " + path + ": " + fileKind(mode) + ", not a regular file";
}

Error tooLarge(const std::string& path, std::size_t limit) {
    return "read " + path + ": larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

Error readFile(const std::string& path, std::string& content, std::size_t limit) {
    content.clear();
    // Looked at before it is opened: opening a device may act on it, and a FIFO waits for a writer.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) { return refusedKind(path, st.st_mode); }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) { return systemError("open", path, errno); }
    // What was opened is what counts: the path may have been replaced meanwhile.
    Error error;
    if (::fstat(fd, &st) != 0) {
        error = systemError("read", path, errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = refusedKind(path, st.st_mode);
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        error = tooLarge(path, limit);
    }
    char buffer[16384];
    while (!error) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) { continue; }
        if (n < 0) { error = systemError("read", path, errno); }
        if (n <= 0) { break; }
        // A file that grows while it is read (or one whose size the system does not tell) stops at the limit.
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            error = tooLarge(path, limit);
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error) { content.clear(); }
    return error;
}

FileState fileState(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISREG(st.st_mode) ? FileState::kPresent : FileState::kNotAFile;
    }
    if (errno != ENOENT) { return FileState::kUnknown; }
    // A link that leads nowhere is there all the same, and can be removed.
    return ::lstat(path.c_str(), &st) == 0 ? FileState::kNotAFile : FileState::kMissing;
}

Error listDirectory(const std::string& path, std::vector<DirEntry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
    if (!dir) { return systemError("open", path, errno); }
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") { continue; }
        bool isDirectory = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDirectory =
                ::fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::move(name), isDirectory});
    }
    ::closedir(dir);
    return {};
}

Error writeFileAtomic(const std::string& path, std::string_view content, FileMode mode) {
    // A key file that is a symbolic link (into a dotfiles repository, say) is written through: the new
    // file replaces the link's target, beside it, and the link stays. A link to nothing is refused. A
    // program's link is the package's own entry, and what it leads to may be anybody's file.
    std::string target = path;
    struct stat st;
    if (mode != FileMode::kProgram && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) { return systemError("open", path, errno); }
        target = resolved;
        std::free(resolved);
        // Renaming over what is no file (a device, a FIFO) would put the key in its place: as root, a link
        // to /dev/null would replace the device itself.
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return refusedKind(path, st.st_mode);
        }
    }
    static unsigned counter = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryFileBeside(Os::kPosix, target, static_cast<unsigned long long>(::getpid()), ++counter,
                                   static_cast<unsigned long long>(::time(nullptr)));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) { break; }
    }
    if (fd < 0) { return systemError("open", path, errno); }
    Error error;
    // Set whatever the umask took away: the owner must keep read and write, and a program is everyone's.
    ::fchmod(fd, mode == FileMode::kProgram ? 0755 : 0600);
    for (std::string_view rest = content; !rest.empty() && !error;) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) { continue; }
        if (n < 0) { error = systemError("write", path, errno); }
        if (n > 0) { rest.remove_prefix(static_cast<std::size_t>(n)); }
    }
    if (!error && ::fsync(fd) != 0) { error = systemError("write", path, errno); }
    if (::close(fd) != 0 && !error) { error = systemError("close", path, errno); }
    // The rename is where the new content takes the path: to the user, a refusal there is the key file
    // that could not be opened for writing, as it would be without the temporary file.
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) { error = systemError("open", path, errno); }
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    if (int dirFd = ::open(parentDir(Os::kPosix, target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dirFd >= 0) {
        ::fsync(dirFd);  // make the rename itself survive a crash
        ::close(dirFd);
    }
    return {};
}

Error removeFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) { return {}; }
    return systemError("remove", path, errno);
}

Error findExecutable(const std::string& name, std::string& path) {
    SearchFs fs{isExecutableFile, [](const std::string& a, const std::string& b) { return a == b; }};
    return searchExecutable(Os::kPosix, name, getEnv("PATH"), std::nullopt, false, fs, path);
}

namespace {

// The child's standard streams: the null device for input, or the pipes' writing ends for output. The
// error number of the call that failed, 0 when all succeeded.
int addStreamActions(posix_spawn_file_actions_t& actions, const ChildOptions& options, int out, int err) {
    int code = 0;
    if (options.nullInput) {
        code = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (code == 0 && options.captureOutput) {
        code = posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    }
    if (code == 0 && options.captureOutput) {
        code = posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    }
    return code;
}

// The child starts with the default reaction to the console interrupt whatever this process does.
int setInterruptDefaults(posix_spawnattr_t& attr) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    int code = posix_spawnattr_setsigdefault(&attr, &defaults);
    return code != 0 ? code : posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
}

// Starts the child with its streams and settings; the error number of the first call that failed, 0 once
// it started.
int spawn(const ChildOptions& options, int out, int err, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    if (int code = posix_spawn_file_actions_init(&actions)) { return code; }
    posix_spawnattr_t attr;
    int code = posix_spawnattr_init(&attr);
    if (code != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return code;
    }
    code = addStreamActions(actions, options, out, err);
    if (code == 0) { code = setInterruptDefaults(attr); }
    if (code == 0) {
        std::vector<char*> argv;
        for (const std::string& a : options.args) { argv.push_back(const_cast<char*>(a.c_str())); }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (options.env) {
            for (const std::string& e : *options.env) { envp.push_back(const_cast<char*>(e.c_str())); }
            envp.push_back(nullptr);
        }
        code = ::posix_spawn(&pid, options.program.c_str(), &actions, &attr, argv.data(),
                             options.env ? envp.data() : environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return code;
}

// Ignores the console interrupt and quit in this process, the previous reactions kept in `previous`. The
// error number when that failed, 0 otherwise.
int ignoreInterrupts(struct sigaction (&previous)[2]) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGINT, &ignore, &previous[0]) != 0) { return errno; }
    if (::sigaction(SIGQUIT, &ignore, &previous[1]) == 0) { return 0; }
    int code = errno;
    ::sigaction(SIGINT, &previous[0], nullptr);
    return code;
}

}  // namespace

Error runChild(const ChildOptions& options, ChildResult& result) {
    result = {};
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    int code = 0;  // the error number of a start that failed
    if (options.captureOutput && (!makePipe(outPipe) || !makePipe(errPipe))) { code = errno; }
    struct sigaction previous[2] = {};
    bool ignoring = false;
    if (code == 0 && options.ignoreInterrupts) {
        code = ignoreInterrupts(previous);
        ignoring = code == 0;
    }
    pid_t pid = -1;
    if (code == 0) { code = spawn(options, outPipe[1], errPipe[1], pid); }
    for (int fd : {outPipe[1], errPipe[1]}) {
        if (fd >= 0) { ::close(fd); }
    }

    Error error;
    if (code != 0) {
        error = systemError("fork/exec", options.program, code);
        for (int fd : {outPipe[0], errPipe[0]}) {
            if (fd >= 0) { ::close(fd); }
        }
    } else {
        if (options.captureOutput) { drain(outPipe[0], errPipe[0], result.out, result.err); }
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        // A status never learnt is no success (the child may have been reaped by the system).
        if (waited < 0) {
            result.exitFailure = "wait: " + std::string(std::strerror(errno));
        } else if (WIFSIGNALED(status)) {
            result.exitFailure = "signal: " + signalName(WTERMSIG(status));
        } else if (WEXITSTATUS(status) != 0) {
            result.exitFailure =
                describeExitCode(Os::kPosix, static_cast<unsigned long>(WEXITSTATUS(status)));
        }
    }
    if (ignoring) {
        ::sigaction(SIGINT, &previous[0], nullptr);
        ::sigaction(SIGQUIT, &previous[1], nullptr);
    }
    return error;
}

// A running program's file may be replaced or removed here; the process keeps its own copy.
Error runReplacingSelf(const std::function<Error()>& replace) {
    return replace();
}

}  // namespace vorlan

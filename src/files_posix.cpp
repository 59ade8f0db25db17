// POSIX implementation of files.h (Linux and macOS).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <utility>

#include "file_rules.h"
#include "files.h"
#include "paths.h"
#include "posix_system.h"

namespace vorlan {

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
        error = tooLargeToRead(path, limit);
    }
    char buffer[4096];
    while (!error) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) { continue; }
        if (n < 0) { error = systemError("read", path, errno); }
        if (n <= 0) { break; }
        // A file that grows while it is read (or one whose size the system does not tell) stops at the limit.
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            error = tooLargeToRead(path, limit);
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

// POSIX gives an entry one name.
bool namesAnotherEntry(const std::string&) {
    return false;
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

namespace {

// A write's temporary file holds the new content (a key) until the rename: a signal that ends the program
// meanwhile removes it first, so that it is not left beside the key file, to be committed with a dotfiles
// folder. A kill leaves it all the same; the next write to that folder removes such leftovers.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
char pendingTemp[4096];
volatile sig_atomic_t tempPending = 0;

void removePendingTemp(int sig) {
    if (tempPending) { ::unlink(pendingTemp); }
    endBySignal(sig);
}

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) { sigaddset(&set, sig); }
    return set;
}

// While it lives, the temporary file made meanwhile goes when a signal ends the program; the signals are
// blocked until it is made and named here.
class TempFileGuard {
  public:
    TempFileGuard() {
        sigset_t ending = endingSet();
        ::sigprocmask(SIG_BLOCK, &ending, &mask_);
        struct sigaction handler = {};
        handler.sa_handler = removePendingTemp;
        handler.sa_mask = ending;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler == SIG_DFL) { ::sigaction(kEndingSignals[i], &handler, nullptr); }
        }
    }
    // The file is made: from now on a signal removes it. Unblocks the signals.
    void made(const std::string& temp) {
        if (!temp.empty() && temp.size() < sizeof pendingTemp) {
            std::memcpy(pendingTemp, temp.c_str(), temp.size() + 1);
            tempPending = 1;
        }
        ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }
    ~TempFileGuard() {
        sigset_t ending = endingSet();
        ::sigprocmask(SIG_BLOCK, &ending, nullptr);
        tempPending = 0;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

  private:
    sigset_t mask_{};
    struct sigaction previous_[std::size(kEndingSignals)]{};
};

// Temporary files of this program's naming in `dir` whose process is gone and which are old: left by a
// write that a kill ended before its rename. Another run's write in progress keeps its own; nothing else is
// touched.
void removeLeftovers(const std::string& dir) {
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) { return; }
    const auto self = static_cast<unsigned long long>(::getpid());
    const std::time_t now = std::time(nullptr);
    while (dirent* e = ::readdir(listing)) {
        std::optional<unsigned long long> process = temporaryFileProcess(e->d_name);
        if (!process) { continue; }
        // This program writes one file at a time: a file of its own number is an earlier process's.
        bool gone = *process == self || *process == 0 || *process > 0x7fffffffULL ||
                    (::kill(static_cast<pid_t>(*process), 0) != 0 && errno == ESRCH);
        struct stat st;
        if (gone && ::fstatat(dirfd(listing), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime < now - kLeftoverAgeSeconds) {
            ::unlinkat(dirfd(listing), e->d_name, 0);
        }
    }
    ::closedir(listing);
}

}  // namespace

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
    removeLeftovers(parentDir(Os::kPosix, target));
    static unsigned counter = 0;
    int fd = -1;
    int code = 0;
    TempFileGuard guard;
    const std::string temp = makeTemporaryBeside(
        Os::kPosix, target, static_cast<unsigned long long>(::getpid()), counter,
        [] { return static_cast<unsigned long long>(::time(nullptr)); },
        [&](const std::string& name) {
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            code = errno;
            if (fd >= 0) { return TempTry::kMade; }
            return code == EEXIST ? TempTry::kNameTaken : TempTry::kFailed;
        });
    guard.made(temp);
    if (fd < 0) { return systemError("open", path, code); }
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

}  // namespace vorlan

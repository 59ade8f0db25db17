#pragma once

// The operating-system operations the units need. platform_posix.cpp and platform_windows.cpp implement
// them; nothing outside those two files knows which system it runs on. Texts are UTF-8 throughout.
// Operations that can fail return an Error whose text has the form "<op> <path>: <message>".

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform_rules.h"

namespace vorlan {

extern const Os kNativeOs;
// The machine this program is built for where programs are ELF files (Linux); other elsewhere.
extern const Machine kElfMachine;

// Console streams, unbuffered: each call reaches the stream before it returns. On a Windows console the
// text is shown as Unicode; redirected, the UTF-8 bytes pass unchanged.
enum class Stream { kOut, kErr };
void writeStream(Stream stream, std::string_view text);
inline void writeOut(std::string_view text) {
    writeStream(Stream::kOut, text);
}
inline void writeErr(std::string_view text) {
    writeStream(Stream::kErr, text);
}
// Standard output that is a command's result, which fails when not all of it can be written
// ("write standard output: <reason>"); readerGone tells that the reader closed its end (a closed pipe).
Error writeResult(std::string_view text, bool& readerGone);

// Puts back, at the start, what a parent may hand over that would hide how children end: on POSIX a
// SIGCHLD set to be ignored, under which the system reaps every child itself and its status is lost (the
// children then get the default too). Nothing to do on Windows.
void resetInheritedSignals();

// Environment, in the platform's order, each entry "NAME=value".
std::vector<std::string> environmentEntries();
std::optional<std::string> getEnv(const std::string& name);
// The current user's home directory, or "" when the platform cannot tell.
std::string homeDir();

// Files.
Error makeDirs(const std::string& path);  // the whole tree, mode 0700
// Reads a regular file whole, following links. Anything else (a FIFO, a device, a directory) is refused
// without waiting for a writer or reading from it, and so is a file longer than `limit` bytes.
Error readFile(const std::string& path, std::string& content, std::size_t limit);
// The limit for a program read whole (the update's copies of this one): far more than it will ever need,
// and little enough to hold in memory.
constexpr std::size_t kProgramFileLimit = 64 * 1024 * 1024;
// Missing only when the system says it does not exist; kNotAFile for one that, links followed, is no
// regular file (a FIFO, a device, a directory) or is a link that leads nowhere.
enum class FileState { kPresent, kMissing, kUnknown, kNotAFile };
FileState fileState(const std::string& path);
struct DirEntry {
    std::string name;
    bool isDirectory;  // a symbolic link or junction is not a directory here
};
// Replaces the file's content all at once: a new file beside it, mode 0600 (0755 for a program on POSIX),
// flushed, then renamed over it, so a failure or a concurrent writer never leaves it empty, truncated,
// mixed or, for a program, not yet runnable. A symbolic link at the path is
// written through: the file it leads to is replaced, beside itself, and the link stays; a link that leads
// nowhere fails. A program instead replaces the entry at the path itself, a link included, as a package
// manager's install does: the file a link leads to is never written. On Windows the existing file's own
// spelling of the name is kept.
enum class FileMode { kOwnerOnly, kProgram };
Error writeFileAtomic(const std::string& path, std::string_view content,
                      FileMode mode = FileMode::kOwnerOnly);
// On Windows a read-only file is removed too.
Error removeFile(const std::string& path);
// Entries in no particular order.
Error listDirectory(const std::string& path, std::vector<DirEntry>& entries);

// Standard input for one line prompt, never read past the end of the line: a Windows console hands over
// the typed line as Unicode, given out as its UTF-8 bytes, and Ctrl-Z reads as the end of input; anything
// else is read one byte at a time. Each reader gives a byte per call, or -1 at the end of input or on a
// read error; it keeps what a console read returned beyond that byte, so one prompt takes one reader.
// While readPromptAnswer holds a POSIX terminal, a reader also gives kStartOver, kLineCut and kMoreWaiting.
std::function<int()> lineInputReader();
// Whether standard input is a terminal or console, where what is typed arrives, rather than text piped or
// redirected in.
bool inputIsTerminal();
// The program was stopped and continued: what was typed before is gone, and the answer starts over.
constexpr int kStartOver = -2;
// In place of the line end of a line as long as the terminal's line buffer: the kernel cut it there.
constexpr int kLineCut = -3;
// In place of the line end of a hidden answer when more input already waits behind it (a paste of several
// lines): what waits is dropped, so that no part of a secret reaches the shell.
constexpr int kMoreWaiting = -4;
// Runs `read` with standard input held for a line prompt when it is a terminal: with echo off for a
// secret answer, the mode restored on every way out. The mode is read only once the program is in the
// foreground; started in the background, it is stopped until then. A signal that ends the program
// (interrupt, quit, hang-up, termination, alarm, broken pipe, the user signals) restores the mode before
// the program ends by that signal, when it is in the foreground; a stop restores it while the program is
// stopped and drops what was typed of the answer, and after the continue the mode is read again, the user's
// as it is now, and the answer starts over. A secret answer leaves nothing typed meanwhile for the shell.
// Returns whether echo was turned off.
bool readPromptAnswer(bool secret, const std::function<void()>& read);

// The selection list's terminal. enterRawInput saves standard input's mode, read in the foreground as for a
// prompt, and turns line buffering, echo and the interrupt keys off (Ctrl-C then arrives as key 3); false
// when standard input is not a terminal. On POSIX the suspend key still stops the program. leaveRawInput
// restores the saved mode, and may be called again; until then an end forced from outside (a signal,
// Ctrl-Break, a closed console) restores it too and shows the cursor (on POSIX in the foreground only),
// and a stop restores it while the program is stopped and reads it again after the continue. Job control's
// signals work while the terminal is held even when the program was started with them blocked.
bool enterRawInput();
void leaveRawInput();
// The key codes of the next key press: several for a repeated console key, none for a key without effect,
// or kEndOfInput. A read failure ends the input, and so does a failed writeTerminal (a closed pipe). On
// POSIX, kStopping, kContinued or kResized tell what happened to the terminal meanwhile; the read after
// kStopping stops the program, and returns once it is continued.
Error readKeyPresses(std::vector<int>& codes);
// The list's bytes; a Windows console that does not interpret escape sequences gets them as console calls.
// Standard output left non-blocking by another program is waited for, for every write.
void writeTerminal(std::string_view bytes);
// The width of the terminal or console on standard output, in columns; 0 when it is none or unknown.
std::size_t terminalColumns();

// Child processes.
Error findExecutable(const std::string& name, std::string& path);

struct ChildOptions {
    std::string program{};                          // full path as found
    std::vector<std::string> args{};                // the command line, starting with the program's word
    std::optional<std::vector<std::string>> env{};  // normalised by the caller; nullopt: inherit
    bool nullInput = false;                         // stdin from the null device instead of ours
    bool captureOutput = false;                     // stdout and stderr into pipes, both drained
    bool ignoreInterrupts = false;                  // survive the console interrupt meant for the child,
                                                    // also once it has ended
};
struct ChildResult {
    std::string out, err;     // captured output
    std::string exitFailure;  // "" on exit status 0, else "exit status N", "signal: ..." or, when the
                              // child's end could not be learnt, "wait: ..."
};
// Starts the child and waits for it without a time limit. Returns a start failure, or none once it ran.
Error runChild(const ChildOptions& options, ChildResult& result);

// Runs `replace`, which may put a new file in place of this very program, and returns what it returns.
// Windows refuses to delete or overwrite a running program's file but lets it be renamed, so there, when
// the program lives in npm's package layout (node_modules\<package>\bin\<file>), its file is first moved
// into node_modules\.vorlan-old, outside the package folder that npm replaces, and a copy of it is put at
// its name, so that the command exists at every moment. The original returns to its name afterwards if
// `replace` left that copy as it was, or failed and left no file there (its folder is made again). Copies
// left aside by earlier runs are removed first; one still running stays. Elsewhere nothing is locked and
// `replace` simply runs.
Error runReplacingSelf(const std::function<Error()>& replace);

}  // namespace vorlan

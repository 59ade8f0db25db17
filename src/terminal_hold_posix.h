// The POSIX terminal held for a line prompt or the selection list.
#pragma once

// The user's mode and ours, the signals caught meanwhile, and the waits and writes that act on a stop.
// Shared by terminal_posix.cpp, which implements terminal.h, and terminal_hold_posix.cpp; included by
// them only.

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "error.h"

namespace vorlan {

// While a key prompt or the list holds the terminal every signal that can be caught is, each unless it
// was ignored, but for those whose default is to be ignored (SIGCHLD, SIGURG). A stop, the continue and a
// resize are only noted here and acted on where the program waits for input; every other one (an
// interrupt, a failed assertion, a fault, a limit reached, a real-time signal) puts the terminal back and
// then ends the program by the same signal, as it would have ended without the handler.
bool caughtWhileHeld(int sig);
// One past the highest signal number.
inline constexpr int kSignalLimit = NSIG;

struct TerminalHold {
    bool held = false;
    volatile sig_atomic_t userKnown = 0;  // the user's mode is read, so a signal can put it back
    bool list = false;    // the list also shows the cursor and turns wrap on when the program ends
    bool secret = false;  // a hidden answer: nothing typed meanwhile is left for the shell
    termios user{}, ours{};
    termios (*ourMode)(const termios& user) = nullptr;
    sigset_t inherited{};  // the signal mask the program was given, back on release
    sigset_t caught{};     // the signals caught while held
    struct sigaction previous[kSignalLimit]{};
    int wake[2] = {-1, -1};          // each caught signal writes a byte, so a wait for input ends at once
    volatile sig_atomic_t stop = 0;  // a stop signal not yet acted on
    volatile sig_atomic_t continued = 0, resized = 0;
    bool stopAnnounced = false;  // the list was told of the pending stop and has handed the screen back
    Error outputError;           // the list's output failed (a closed pipe): the list ends
    bool startOver = false;      // a prompt was continued and its answer starts over
    std::size_t lineLength = 0;  // bytes of the prompt's line read so far
};
extern TerminalHold hold;

// Writes all of `text` to fd, waiting for a descriptor left non-blocking and stopping when a write in the
// background raises SIGTTOU. Fails with "write <name>: <reason>"; readerGone tells that the reader closed
// its end (a closed pipe).
Error writeAll(int fd, std::string_view text, const std::string& name, bool& readerGone);
// Whether a failed read or write is to be tried again.
bool retryable(int code);

// Takes standard input for a prompt or the list: the user's mode, read in the foreground, and ours made
// from it. False when it is no terminal; otherwise whether our mode is set or a stop is pending.
bool holdTerminal(termios (*ourMode)(const termios& user), bool list, bool secret = false);
// Gives the user's mode back and the signals as they were; nothing when the terminal is not held.
void releaseTerminal();
// Sets the mode; in the background the change raises SIGTTOU and is refused, and the stop is then acted
// on first. Whether the mode is set or a stop is pending.
bool setMode(const termios& mode);
// Acts on the stops and continues caught: the user's mode while stopped, read again once continued in the
// foreground and ours made anew from it. Whether it was continued.
bool actOnStops();

enum class Wait { kReady, kTimeout, kSignal };
// Until standard input has something to read (or fails, which the read then tells), or a caught signal
// wants acting on.
Wait waitForInput(int timeoutMs);

}  // namespace vorlan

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

// What the signal handlers reach while the terminal is held, and what puts the signals back.
struct TerminalHold {
    volatile sig_atomic_t userKnown = 0;  // the user's mode is read, so a signal can put it back
    termios user{};
    std::string_view atForcedEnd = {};  // written to the terminal when a signal ends the program
    sigset_t inherited{};               // the signal mask the program was given, back on release
    sigset_t caught{};                  // the signals caught while held
    struct sigaction previous[kSignalLimit]{};
    int wake[2] = {-1, -1};          // each caught signal writes a byte, so a wait for input ends at once
    volatile sig_atomic_t stop = 0;  // a stop signal not yet acted on
    volatile sig_atomic_t continued = 0, resized = 0;
};
extern TerminalHold hold;

// One use of the held terminal (the line prompt, the hidden prompt, the list): the mode it sets and what it
// does where the uses differ. A hook left null does nothing.
struct TerminalUse {
    // Our mode, made from the user's as it is when the hold begins and after each continue.
    termios (*ourMode)(const termios& user) = nullptr;
    // How the user's mode is put back at the release: TCSAFLUSH also drops what was typed meanwhile.
    int releaseAction = TCSANOW;
    // What a signal that ends the program writes to the terminal once the user's mode is back.
    std::string_view atForcedEnd = {};
    // Runs at a stop, with the user's mode back, just before the program stops.
    void (*beforeStop)() = nullptr;
    // Runs once the program is continued in the foreground, before our mode is made anew; stopped tells
    // that a stop came first rather than a continue alone.
    void (*afterContinue)(bool stopped) = nullptr;
    // Runs at the release once the user's mode is back, while the signals are still caught.
    void (*afterRestore)() = nullptr;
};

// Writes all of `text` to fd, waiting for a descriptor left non-blocking and stopping when a write in the
// background raises SIGTTOU. Fails with "write <name>: <reason>"; readerGone tells that the reader closed
// its end (a closed pipe).
Error writeAll(int fd, std::string_view text, const std::string& name, bool& readerGone);
// Whether a failed read or write is to be tried again.
bool retryable(int code);

// How a hold of the terminal began.
struct HoldStart {
    bool held = false;          // standard input is a terminal whose mode is read: the release gives it back
    bool modeSet = false;       // our mode is set, or a stop is pending that sets it once continued
    bool stoppedFirst = false;  // started in the background, the program was stopped until the foreground
};
// Takes standard input for `use`, which outlives the hold: the user's mode, read in the foreground, and ours
// made from it. Not held when standard input is no terminal.
HoldStart holdTerminal(const TerminalUse& use);
// Our mode as it is set now, while the terminal is held.
const termios& heldMode();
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

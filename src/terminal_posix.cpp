// POSIX implementation of terminal.h: the streams, the line prompt's input and the list's. The held
// terminal and its signals are in terminal_hold_posix.cpp.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "escape_sequences.h"
#include "key_input.h"
#include "posix_system.h"
#include "terminal.h"
#include "terminal_hold_posix.h"
#include "text.h"
#include "text_encoding.h"

namespace vorlan {

// Nowhere to report a failing console: the text is lost like the stream.
void writeStream(Stream stream, std::string_view text) {
    bool readerGone;
    (void)writeAll(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO, text, "", readerGone);
}

Error writeResult(std::string_view text, bool& readerGone) {
    return writeAll(STDOUT_FILENO, text, "standard output", readerGone);
}

namespace {

// The longest line a terminal's line editing takes: Linux keeps 4095 bytes and then only the line end,
// so a longer paste arrives cut, with a line end.
#ifdef __linux__
constexpr std::size_t kLineLimit = 4095;
#else
constexpr std::size_t kLineLimit = MAX_CANON - 1;
#endif

// Whether text waits behind the line just read. In line mode the count covers whole lines only, so the
// mode turns to reading bytes for the look; what waits is then dropped, and our mode set again. Line ends
// and white space alone (an Enter typed ahead, a CRLF ending that icrnl made two) are no second line.
bool dropInputWaiting(const termios& ours) {
    termios look = ours;
    look.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    look.c_cc[VMIN] = 0;
    look.c_cc[VTIME] = 0;
    int waiting = 0;
    bool text = false;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &look) == 0 && ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 &&
        waiting > 0) {
        // The terminal's queue is small (4 KiB on Linux): all of it is read, and judged whole.
        std::string rest;
        char chunk[512];
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0) {
            rest.append(chunk, static_cast<std::size_t>(n));
        }
        text = !trimSpace(rest).empty();
        ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
    setMode(ours);
    return text;
}

// Whether a whole line waits to be read. In line mode the count covers whole lines only, so a read within
// it never blocks.
bool lineWaiting() {
    int waiting = 0;
    return ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0;
}

// Blank lines typed before the prompt began (an Enter pressed while the banner was still coming) are no
// answer: each waiting line made of white space up to its line end is read and dropped. The first that is
// not blank stays the answer: what of it was read to tell is returned, to be handed out before anything
// else. Only whole lines already waiting are looked at, a byte at a time, so nothing past a line end is
// taken that the answer would not take, and a line still being typed is left to the terminal's editing.
std::string dropBlankLinesAhead() {
    std::string line;
    while (lineWaiting()) {
        char b;
        if (::read(STDIN_FILENO, &b, 1) != 1) { break; }
        line += b;
        if (b == '\n') {
            line.clear();
            continue;
        }
        std::size_t need = utf8SequenceLength(static_cast<unsigned char>(line.back()));
        std::size_t start = line.size() - 1;
        // The rest of a character: the count covers its line, so it waits too.
        while (need > 1 && line.size() - start < need && lineWaiting() && ::read(STDIN_FILENO, &b, 1) == 1) {
            line += b;
        }
        char32_t c;
        if (decodeUtf8(line, start, c) != line.size() - start || !isSpace(c)) { break; }
    }
    return line;
}

// One prompt's input: the part of its answer's line read while blank lines ahead were dropped.
struct PromptReader {
    std::string ahead;
    bool begun = false;
};

}  // namespace

// The POSIX side of the line prompt: the hold's hooks and the reader, which reach the prompt that holds
// standard input.
class PromptTerminal {
  public:
    static inline PromptInput* prompt = nullptr;  // the prompt being read, or none between prompts

    static termios asIs(const termios& user) { return user; }
    static termios quiet(const termios& user) {
        termios mode = user;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        return mode;
    }
    // A stop from outside leaves the typed half of a key queued, for the shell to read.
    static void dropTyped() { ::tcflush(STDIN_FILENO, TCIFLUSH); }
    // A continue that no stop came before (from outside, or after SIGSTOP, which cannot be caught) finds
    // the terminal's line as it was: what was typed of the answer is kept.
    static void afterContinue(bool stopped) {
        if (!stopped) { return; }
        // The kernel dropped the half-typed line at the stop, and what was typed meanwhile was the shell's:
        // the answer starts over, from nothing.
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        prompt->startOver_ = true;
        prompt->lineLength_ = 0;
    }

    static LineInput readByte(PromptReader& reader);
};

namespace {

constexpr TerminalUse kLinePrompt = {
    .ourMode = PromptTerminal::asIs,
    .beforeStop = PromptTerminal::dropTyped,
    .afterContinue = PromptTerminal::afterContinue,
};
// As readpassphrase(3) does, nothing typed during a hidden prompt is left for the shell to read.
constexpr TerminalUse kHiddenPrompt = {
    .ourMode = PromptTerminal::quiet,
    .releaseAction = TCSAFLUSH,
    .beforeStop = PromptTerminal::dropTyped,
    .afterContinue = PromptTerminal::afterContinue,
};

}  // namespace

LineInput PromptTerminal::readByte(PromptReader& reader) {
    PromptInput* held = prompt != nullptr && prompt->held_ ? prompt : nullptr;
    const termios& ours = heldMode();
    // Once, as the prompt begins, in the foreground: the start over after a stop finds the input flushed
    // and the prompt written anew, and a line typed then is an answer, blank or not. What was read ahead
    // of a start over that the hold told of (a start in the background) is still the line's start.
    if (!std::exchange(reader.begun, true) && held) { reader.ahead = dropBlankLinesAhead(); }
    for (;;) {
        if (held && std::exchange(held->startOver_, false)) { return {LineInput::kStartOver}; }
        unsigned char b;
        ssize_t n;
        if (!reader.ahead.empty()) {
            b = static_cast<unsigned char>(reader.ahead.front());
            reader.ahead.erase(0, 1);
            n = 1;
        } else {
            if (waitForInput(kWaitForever) == Wait::kSignal) {
                actOnStops();
                continue;
            }
            n = ::read(STDIN_FILENO, &b, 1);
        }
        if (n == 1 && held && (ours.c_lflag & ICANON)) {
            if (b != '\n') {
                ++held->lineLength_;
            } else if (std::exchange(held->lineLength_, 0) >= kLineLimit) {
                return {LineInput::kLineCut};
            }
        }
        // A paste of several lines at a hidden prompt: the rest is no answer of its own, and may be the
        // key's second half, which must not reach the shell.
        if (n == 1 && b == '\n' && held && held->secret_ && dropInputWaiting(ours)) {
            return {LineInput::kMoreWaiting};
        }
        if (n == 1) { return {LineInput::kByte, b}; }
        if (n < 0 && retryable(errno)) { continue; }
        return {LineInput::kEnded};
    }
}

bool inputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool inputIsTerminalPipe() {
    return false;
}

std::function<LineInput()> lineInputReader() {
    return [reader = PromptReader()]() mutable { return PromptTerminal::readByte(reader); };
}

PromptInput::PromptInput(bool secret) : secret_(secret) {
    PromptTerminal::prompt = this;
    HoldStart start = holdTerminal(secret ? kHiddenPrompt : kLinePrompt);
    held_ = start.held;
    startOver_ = start.stoppedFirst;
    echoOff_ = secret && held_;
}

PromptInput::~PromptInput() {
    if (held_) { releaseTerminal(); }
    PromptTerminal::prompt = nullptr;
}

namespace {

termios rawMode(const termios& user) {
    termios raw = user;
    // Output processing stays on: what follows the list must look as usual.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // Ctrl-C and the quit key arrive as keys; the suspend key stops the program as anywhere else.
    raw.c_cc[VINTR] = raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VSTATUS
    raw.c_cc[VSTATUS] = _POSIX_VDISABLE;  // BSD's status line would land in the list
#endif
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

// The POSIX side of the selection list: the hold's hook, the reads and the writes, which reach the list's
// state.
class ListTerminal {
  public:
    // The list that holds or held standard input, while it lives: its output may fail after the release.
    static inline RawInput* list = nullptr;

    // The list's output failed (a closed pipe), so it could not show the cursor: standard error, when a
    // terminal, may.
    static void afterRestore() {
        termios probe;
        if (list->outputError_ && ::tcgetattr(STDERR_FILENO, &probe) == 0) {
            bool readerGone;
            (void)writeAll(STDERR_FILENO, kShowAgain, "standard error", readerGone);  // nowhere left to tell
        }
    }

    static Error readKey(InputEvent& input);
    static void write(std::string_view bytes);

  private:
    static std::optional<InputEvent> signalEvent();
};

namespace {

// Raw, and the cursor shown again however the program ends.
constexpr TerminalUse kList = {
    .ourMode = rawMode,
    .atForcedEnd = kShowAgain,
    .afterRestore = ListTerminal::afterRestore,
};

}  // namespace

RawInput::RawInput() {
    ListTerminal::list = this;
    // TCSANOW, not TCSAFLUSH: keys typed before the list appeared are meant for it.
    held_ = holdTerminal(kList).modeSet;
    if (!held_) { releaseTerminal(); }
}

RawInput::~RawInput() {
    release();
    ListTerminal::list = nullptr;
}

// Keys typed after the choice stay queued for the child, so nothing is flushed.
void RawInput::release() {
    if (std::exchange(held_, false)) { releaseTerminal(); }
}

// What the list must do about the signals caught meanwhile, if anything. A stop is told first, so that the
// list hands the screen back; the list's next read then stops the program.
std::optional<InputEvent> ListTerminal::signalEvent() {
    if (hold.stop && !list->stopAnnounced_) {
        list->stopAnnounced_ = true;
        return InputEvent{InputEvent::kStopping};
    }
    list->stopAnnounced_ = false;
    // A continue without a stop (SIGCONT from outside, or after SIGSTOP, which cannot be caught) finds the
    // frame still on screen: it is drawn again in place.
    bool handedBack = hold.stop != 0;
    if (actOnStops()) {
        hold.resized = 0;  // the list draws anew at the width of the moment
        return InputEvent{handedBack ? InputEvent::kContinued : InputEvent::kResized};
    }
    if (hold.resized) {
        hold.resized = 0;
        return InputEvent{InputEvent::kResized};
    }
    return std::nullopt;
}

Error ListTerminal::readKey(InputEvent& input) {
    input = {InputEvent::kIgnoredKey};
    if (list->outputError_) { return list->outputError_; }
    for (;;) {
        if (std::optional<InputEvent> event = signalEvent()) {
            input = *event;
            return {};
        }
        if (waitForInput(kWaitForever) == Wait::kReady) { break; }
    }
    Error error;
    auto readByte = [&](int timeoutMs) -> int {
        for (;;) {
            Wait wait = waitForInput(timeoutMs);
            if (wait == Wait::kTimeout) { return kTimedOut; }
            // A stop cuts the key short (in the background every read raises one).
            if (wait == Wait::kSignal && (hold.stop || hold.continued)) { return kTimedOut; }
            if (wait == Wait::kSignal) { continue; }
            unsigned char b;
            ssize_t n = ::read(STDIN_FILENO, &b, 1);
            if (n == 1) { return b; }
            if (n < 0 && retryable(errno)) { continue; }
            if (n < 0) { error = systemError("read", "/dev/stdin", errno); }
            return kNoMoreBytes;
        }
    };
    input = decodeKey(readByte);
    return error;
}

// A failed write ends the list at its next read; what is left to draw goes nowhere.
void ListTerminal::write(std::string_view bytes) {
    bool readerGone;
    if (!list->outputError_) {
        list->outputError_ = writeAll(STDOUT_FILENO, bytes, "/dev/stdout", readerGone);
    }
}

Error readKeyPress(InputEvent& input) {
    return ListTerminal::readKey(input);
}

void writeTerminal(std::string_view bytes) {
    ListTerminal::write(bytes);
}

bool outputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

TerminalSize terminalSize() {
    winsize size{};
    if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return {};
    }
    return {size.ws_col, size.ws_row};
}

}  // namespace vorlan

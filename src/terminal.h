// The console: the standard streams, line prompts and the selection list's raw terminal.
#pragma once

// terminal_posix.cpp and terminal_windows.cpp implement it. Texts are UTF-8 throughout.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "key_input.h"
#include "term_width.h"

namespace vorlan {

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
// Whether standard output is a terminal or console rather than a pipe or a file.
bool outputIsTerminal();

// One read of standard input for a line prompt: a byte, the end of input (or a read error), or, while a
// PromptInput holds a POSIX terminal, what became of the line meanwhile.
struct LineInput {
    enum Kind {
        kByte,
        kEnded,
        // The program was stopped and continued: what was typed before is gone, and the answer starts over.
        kStartOver,
        // In place of the line end of a line as long as the terminal's line buffer: the kernel cut it there.
        kLineCut,
        // In place of the line end of a hidden answer when more input already waits behind it (a paste of
        // several lines): what waits is dropped, so that no part of a secret reaches the shell.
        kMoreWaiting,
    };
    Kind kind = kEnded;
    unsigned char byte = 0;  // for kByte
};
// Standard input for one line prompt, never read past the end of the line: a Windows console hands over
// the typed line as Unicode, given out as its UTF-8 bytes, and Ctrl-Z reads as the end of input; anything
// else is read one byte at a time. Each reader gives one LineInput per call; it keeps what a console read
// returned beyond that byte, so one prompt takes one reader. On a terminal or console, the blank lines
// already typed when the answer begins (an Enter pressed while the program was busy) are dropped, and
// answer nothing; piped in, a blank line is an answer.
std::function<LineInput()> lineInputReader();
// Whether standard input is a terminal or console, where what is typed arrives, rather than text piped or
// redirected in.
bool inputIsTerminal();
// Whether standard input is a terminal handed over as a pipe, which shows what is typed and cannot be read
// key by key: Git Bash's mintty without ConPTY. Never so on POSIX.
bool inputIsTerminalPipe();

// Holds standard input for one line prompt while this lives, when it is a terminal.
// - A secret answer turns echo off, and nothing typed meanwhile is left for the shell.
// - The mode comes back when this goes.
// - The mode is read only once the program is in the foreground: started in the background, it is stopped
//   until then.
// - A signal that ends the program (interrupt, quit, hang-up, termination, alarm, broken pipe, the user
//   signals) restores the mode first, when the program is in the foreground.
// - A stop restores the mode while the program is stopped and drops what was typed of the answer; after the
//   continue the mode is read again, the user's as it is now, and the answer starts over.
// - A continue that no stop came before keeps what was typed.
class PromptInput {
  public:
    explicit PromptInput(bool secret);
    ~PromptInput();
    PromptInput(const PromptInput&) = delete;
    PromptInput& operator=(const PromptInput&) = delete;
    // Whether echo is off, so that the Enter that ends the answer did not move the cursor.
    bool echoOff() const { return echoOff_; }

  private:
    friend class PromptTerminal;  // the POSIX terminal's side, which the prompt's reader reaches
    bool secret_ = false;
    bool held_ = false;  // the terminal is held, so what becomes of the line is followed
    bool echoOff_ = false;
    bool startOver_ = false;      // the program was stopped and continued: the answer starts over
    std::size_t lineLength_ = 0;  // bytes of the answer's line read so far
};

// Holds the selection list's terminal while this lives, with line buffering, echo and the interrupt keys
// off (Ctrl-C then arrives as key 3).
// - held() is false when standard input is not a terminal.
// - The mode is read in the foreground, as for a prompt.
// - The saved mode comes back at release() or when this goes, whichever is first.
// - Until then an end forced from outside (a signal, Ctrl-Break, a closed console) restores it too and
//   shows the cursor (on POSIX in the foreground only).
// - On POSIX the suspend key still stops the program; a stop restores the mode while the program is
//   stopped and reads it again after the continue.
// - Job control's signals work while the terminal is held even when the program was started with them
//   blocked.
class RawInput {
  public:
    RawInput();
    ~RawInput();
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;
    bool held() const { return held_; }
    void release();

  private:
    friend class ListTerminal;  // the POSIX terminal's side, which the list's reads and writes reach
    bool held_ = false;
    bool stopAnnounced_ = false;  // the list was told of the pending stop and has handed the screen back
    Error outputError_;           // the list's output failed (a closed pipe): the list ends
};
// The next input while a RawInput is held: a key press (a repeated console key gives one press per read),
// a key without effect, or the end of input. A read failure ends the input, and so does a failed
// writeTerminal (a closed pipe). On POSIX, a kStopping, kContinued or kResized event tells what happened to
// the terminal meanwhile; the read after kStopping stops the program, and returns once it is continued.
Error readKeyPress(InputEvent& input);
// The list's bytes, while a RawInput lives; a Windows console that does not interpret escape sequences gets
// them as console calls. Standard output left non-blocking by another program is waited for, for every
// write.
void writeTerminal(std::string_view bytes);
// The size of the terminal or console the list's keys are read from, standard input, so that output piped
// on (`vorlan | tee log`) still draws to that terminal's size; of standard output's when standard input
// is none; 0 for what is unknown.
TerminalSize terminalSize();

}  // namespace vorlan

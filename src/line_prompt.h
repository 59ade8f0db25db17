// Line prompts on standard input: one answer per line.
#pragma once

#include <functional>
#include <string>

namespace vorlan {

struct Answer {
    std::string word;        // the first word of the line, surrounding white space dropped
    bool moreWords = false;  // another word followed it on the line
    bool cut = false;        // the terminal cut the line at its length limit: the word may be cut too
    bool noLine = false;     // the input ended or failed before a line: nothing was answered
};

// One answer of a line prompt from a byte source (-1 ends it); the rest of the line through its end is
// consumed, never more.
Answer readAnswer(const std::function<int()>& nextByte);
// The byte source without a UTF-8 byte-order mark at its very start, which Windows PowerShell 5.1 pipes
// ahead of the text when $OutputEncoding is UTF-8. Bytes that only begin a mark come through unchanged,
// and nothing is read that the answer would not read anyway.
std::function<int()> withoutByteOrderMark(std::function<int()> nextByte);
// Writes the prompt and reads one answer from standard input; a secret answer is not echoed. After a stop
// and continue the prompt is written again on a new line and the answer read from the start. The first
// answer the program reads from a pipe or a file does not begin with a byte-order mark.
Answer linePrompt(const std::string& prompt, bool secret = false);

}  // namespace vorlan

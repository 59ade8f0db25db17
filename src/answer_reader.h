// A line prompt's answer read from a byte source: its first word, and how the line and the input ended.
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

}  // namespace vorlan

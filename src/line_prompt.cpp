#include "line_prompt.h"

#include <utility>

#include "platform.h"
#include "text.h"

namespace vorlan {

Answer readAnswer(const std::function<int()>& nextByte) {
    bool ended = false;
    int carried = -1;  // a byte read while finishing a broken UTF-8 sequence, to be taken next
    auto next = [&]() -> int {
        if (carried >= 0) { return std::exchange(carried, -1); }
        if (ended) {
            return -1;  // a terminal would block on a second read after its end of input
        }
        int b = nextByte();
        ended = b < 0;
        return b;
    };
    // One character: its bytes, and whether it is white space. Bytes that do not form valid UTF-8 are
    // ordinary characters, so they stay part of the word.
    std::string ch;
    bool space = false;
    auto readChar = [&]() -> bool {
        ch.clear();
        int b = next();
        if (b < 0) { return false; }
        ch += static_cast<char>(b);
        std::size_t need = utf8SequenceLength(static_cast<unsigned char>(b));
        while (ch.size() < need) {
            int c = next();
            if (c < 0) { break; }
            if ((c & 0xC0) != 0x80) {
                carried = c;
                break;
            }
            ch += static_cast<char>(c);
        }
        char32_t c;
        space = decodeUtf8(ch, 0, c) == ch.size() && isSpace(c);
        return true;
    };

    do {
        if (!readChar() || ch == "\n") { return {}; }
    } while (space);
    Answer answer{ch};
    while (readChar() && !space) { answer.word += ch; }
    // Whatever else the line holds is dropped with it, so a stray word never answers the next prompt.
    while (!ended && ch != "\n" && readChar()) { answer.moreWords = answer.moreWords || !space; }
    return answer;
}

Answer linePrompt(const std::string& prompt, bool secret) {
    writeOut(prompt);
    const std::function<int()> nextByte = lineInputReader();
    Answer answer;
    auto read = [&] {
        int last = 0;  // the reader's last byte: how the answer ended
        for (;;) {
            answer = readAnswer([&] { return last = nextByte(); });
            if (last != kStartOver) { break; }
            writeOut("\n" + prompt);
        }
        answer.cut = last == kLineCut;
    };
    if (readPromptAnswer(secret, read)) {
        writeOut("\n");  // the unechoed Enter did not move the cursor
    }
    return answer;
}

}  // namespace vorlan

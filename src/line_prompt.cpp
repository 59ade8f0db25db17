#include "line_prompt.h"

#include <utility>

#include "terminal.h"

namespace vorlan {

Answer linePrompt(const std::string& prompt, bool secret) {
    writeOut(prompt);
    static bool startOfInput = true;
    std::function<LineInput()> reader = lineInputReader();
    LineInput last;  // the reader's last input: how the answer ended
    std::function<int()> nextByte = [&] {
        last = reader();
        return last.kind == LineInput::kByte ? last.byte : -1;
    };
    // The mark comes with text piped or redirected in; typed or pasted at a terminal, U+FEFF is a character
    // like any other, and refused as such.
    if (std::exchange(startOfInput, false) && !inputIsTerminal()) {
        nextByte = withoutByteOrderMark(std::move(nextByte));
    }
    Answer answer;
    bool echoOff = false;
    {
        PromptInput input(secret);
        for (;;) {
            answer = readAnswer(nextByte);
            if (last.kind != LineInput::kStartOver) { break; }
            writeOut("\n" + prompt);
        }
        answer.cut = last.kind == LineInput::kLineCut;
        answer.noLine = answer.noLine && last.kind == LineInput::kEnded;
        // The lines pasted after the first are more words of the same answer.
        answer.moreWords = answer.moreWords || last.kind == LineInput::kMoreWaiting;
        echoOff = input.echoOff();
    }
    if (echoOff) {
        writeOut("\n");  // the unechoed Enter did not move the cursor
    }
    return answer;
}

}  // namespace vorlan

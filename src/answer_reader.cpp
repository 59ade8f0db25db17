#include "answer_reader.h"

#include <string_view>
#include <utility>

#include "text.h"
#include "text_encoding.h"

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
        if (!readChar()) { return {.word = {}, .moreWords = false, .cut = false, .noLine = true}; }
        if (ch == "\n") { return {}; }
    } while (space);
    Answer answer{ch};
    while (readChar() && !space) { answer.word += ch; }
    // Whatever else the line holds is dropped with it, so a stray word never answers the next prompt.
    while (!ended && ch != "\n" && readChar()) { answer.moreWords = answer.moreWords || !space; }
    return answer;
}

std::function<int()> withoutByteOrderMark(std::function<int()> nextByte) {
    return
        [nextByte = std::move(nextByte), pending = std::string(), started = false, ended = false]() mutable {
            if (!started) {
                started = true;
                // Only a byte that may continue the mark is read ahead.
                static constexpr std::string_view kMark = "\xEF\xBB\xBF";
                while (pending.size() < kMark.size()) {
                    int b = nextByte();
                    ended = b < 0;
                    if (ended) { break; }
                    pending += static_cast<char>(b);
                    if (pending.back() != kMark[pending.size() - 1]) { break; }
                }
                if (pending == kMark) { pending.clear(); }
            }
            if (!pending.empty()) {
                int b = static_cast<unsigned char>(pending.front());
                pending.erase(0, 1);
                return b;
            }
            // A terminal would wait for a second end of input.
            return ended ? -1 : nextByte();
        };
}

}  // namespace vorlan

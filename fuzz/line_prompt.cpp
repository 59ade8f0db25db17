// Line prompts answered one after another from one byte stream, as several prompts share standard input.
// Each answer must be the first word of its line, with another word on the line reported, its reading must
// stop right after the line end, and after the end of input no further read may happen (a terminal would
// block on it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "answer_reader.h"
#include "check.h"

namespace {

// The first word of a line (without its LF) by the rules alone: invalid bytes are ordinary characters.
// Stepping byte by byte is safe, as no white-space encoding starts with a continuation byte.
std::string_view firstWord(std::string_view line) {
    std::size_t pos = 0;
    while (std::size_t len = fuzz::leadingSpace(line.substr(pos))) { pos += len; }
    std::size_t begin = pos;
    while (pos < line.size() && fuzz::leadingSpace(line.substr(pos)) == 0) { ++pos; }
    return line.substr(begin, pos - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::asText(data, size);
    std::size_t pos = 0;
    for (bool ended = false; !ended;) {
        std::size_t start = pos;
        vorlan::Answer answer = vorlan::readAnswer([&]() -> int {
            FUZZ_CHECK(!ended);
            if (pos == size) {
                ended = true;
                return -1;
            }
            return data[pos++];
        });
        std::size_t lineEnd = input.find('\n', start);
        if (lineEnd == std::string_view::npos) {
            FUZZ_CHECK(ended && pos == size);
            lineEnd = size;
        } else {
            FUZZ_CHECK(!ended && pos == lineEnd + 1);
        }
        std::string_view line = input.substr(start, lineEnd - start);
        std::string_view word = firstWord(line);
        FUZZ_CHECK(!fuzz::containsSpace(answer.word));
        FUZZ_CHECK(answer.word == word);
        FUZZ_CHECK(answer.moreWords ==
                   !firstWord(line.substr(word.data() + word.size() - line.data())).empty());
    }
    return 0;
}

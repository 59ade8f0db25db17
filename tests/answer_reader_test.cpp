#include "answer_reader.h"

#include <gtest/gtest.h>

namespace vorlan {
namespace {

struct Answers {
    std::vector<std::string> answers;
    std::string rest;  // what the prompts left unread
};

// Reads `count` answers from one stream, the way several prompts share standard input.
Answers readAnswers(const std::string& input, int count) {
    std::size_t pos = 0;
    auto next = [&]() -> int { return pos < input.size() ? static_cast<unsigned char>(input[pos++]) : -1; };
    Answers result;
    for (int i = 0; i < count; ++i) { result.answers.push_back(readAnswer(next).word); }
    result.rest = input.substr(pos);
    return result;
}

TEST(AnswerReader, AnswersAreTheFirstWordOfEachLine) {
    struct Case {
        std::string input;
        std::vector<std::string> answers;
        std::string rest;
    } cases[] = {
        {"work\nsk-1\n", {"work", "sk-1"}, ""},
        {"  sk-abc  \r\nnext\n", {"sk-abc", "next"}, ""},
        {"\nkey\n", {"", "key"}, ""},              // an empty line is the empty answer
        {"two words\nkey\n", {"two", "key"}, ""},  // the stray word is dropped with its line
        {"a b c\r\n\r\nz", {"a", "", "z"}, ""},
        {"", {"", ""}, ""},  // end of input gives empty answers
        {"last", {"last"}, ""},
        {"one\nrest for the child", {"one"}, "rest for the child"},  // never reads past the line end
        {"\t\xE3\x80\x80名字\xE3\x80\x80\n", {"名字"}, ""},  // ideographic spaces around a Chinese name
        {"\xEF\xBB\xBFk\xE2\x80\x8Bx\n",
         {"\xEF\xBB\xBFk\xE2\x80\x8Bx"},
         ""},                                            // BOM and zero-width space kept
        {"a\xFF\xC2z y\n", {"a\xFF\xC2z"}, ""},          // invalid bytes stay in the word
        {"\xE3\x80\nnext\n", {"\xE3\x80", "next"}, ""},  // a cut sequence before the line end
        {"ab\rcd\n",
         {
             "ab",
         },
         ""},                         // CR ends the word like any white space
        {"x\xC2\x85y\n", {"x"}, ""},  // U+0085 is white space, not a line end
    };
    for (const Case& c : cases) {
        Answers got = readAnswers(c.input, static_cast<int>(c.answers.size()));
        EXPECT_EQ(got.answers, c.answers) << c.input;
        EXPECT_EQ(got.rest, c.rest) << c.input;
    }
}

// What Windows PowerShell 5.1 pipes with a UTF-8 $OutputEncoding: a byte-order mark, then the lines.
TEST(AnswerReader, OneByteOrderMarkAtTheStartOfInputIsNoPartOfTheFirstAnswer) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string input;
        std::vector<std::string> answers;
        std::string rest;
    } cases[] = {
        {mark + "work\nsk-key\n", {"work", "sk-key"}, ""},
        {mark + "\r\nsk-key\n", {"", "sk-key"}, ""},
        {mark + "  work  \n", {"work"}, ""},
        {mark, {"", ""}, ""},
        {mark + mark + "work\n", {mark + "work"}, ""},          // one mark only
        {"work\n" + mark + "sk\n", {"work", mark + "sk"}, ""},  // only at the very start
        {"\xEF\xBBwork\n", {"\xEF\xBBwork"}, ""},               // the start of a mark stays
        {"\xEF\xBB", {"\xEF\xBB"}, ""},
        {"\xEF\n", {"\xEF"}, ""},
        {"\xEF\xBB\nx", {"\xEF\xBB"}, "x"},
        {"w\nrest", {"w"}, "rest"},
        {mark + "one\nrest for the child", {"one"}, "rest for the child"},  // never reads past the line end
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        int afterEnd = 0;  // reads after the end of input, which a terminal would wait on
        auto next = [&]() -> int {
            if (pos < c.input.size()) { return static_cast<unsigned char>(c.input[pos++]); }
            ++afterEnd;
            return -1;
        };
        std::function<int()> reader = withoutByteOrderMark(next);
        std::vector<std::string> answers;
        for (std::size_t i = 0; i < c.answers.size(); ++i) { answers.push_back(readAnswer(reader).word); }
        EXPECT_EQ(answers, c.answers) << c.input;
        EXPECT_EQ(c.input.substr(pos), c.rest) << c.input;
        EXPECT_LE(afterEnd, static_cast<int>(c.answers.size())) << c.input;
    }
}

TEST(AnswerReader, ASecondWordOnTheLineIsReported) {
    struct Case {
        std::string line;
        bool moreWords;
    } cases[] = {
        {"sk-1\n", false},
        {"  sk-1 \t \r\n", false},
        {"sk-1", false},
        {"", false},
        {"\n", false},
        {"   \n", false},
        {"sk-1\nnext\n", false},  // the next line is not this one's
        {"sk 1\n", true},
        {"a\xc2\xa0"
         "b\n",
         true},  // U+00A0, copied from a web page
        {"a\xe2\x80\xa8"
         "b\n",
         true},  // U+2028
        {"a\xe3\x80\x80"
         "b\n",
         true},  // U+3000
        {"a\rb\n", true},
        {"a \xff\n", true},  // an invalid byte is a character too
        {"a \x16", true},    // so is a control character, and the end of input ends a line
        {"a\xe2\x80\x8b"
         "b\n",
         false},  // U+200B is not white space: one word
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        auto next = [&]() -> int {
            return pos < c.line.size() ? static_cast<unsigned char>(c.line[pos++]) : -1;
        };
        EXPECT_EQ(readAnswer(next).moreWords, c.moreWords) << c.line;
    }
}

TEST(AnswerReader, NoReadAfterTheEndOfInput) {
    int reads = 0;
    auto source = [&]() -> int { return ++reads == 1 ? 'a' : -1; };
    EXPECT_EQ(readAnswer(source).word, "a");
    EXPECT_EQ(reads, 2);  // a terminal would block on a read after Ctrl-D
}

}  // namespace
}  // namespace vorlan

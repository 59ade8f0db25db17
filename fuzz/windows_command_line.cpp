// A child's Windows command line. Whatever the arguments, the child's C runtime (CommandLineToArgvW's
// rules) must parse back exactly the list that was built; and a batch file's path, whose line cmd.exe reads
// with its own syntax, must leave none of cmd.exe's special characters outside quotes.
#include "windows_command_line.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"

namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// The program name: quotes alone, which are removed, decide where it ends; a backslash is a character.
std::wstring parseProgram(std::wstring_view line, std::size_t& pos) {
    std::wstring program;
    bool quoted = false;
    for (; pos < line.size() && (quoted || !isBlank(line[pos])); ++pos) {
        if (line[pos] == L'"') {
            quoted = !quoted;
        } else {
            program += line[pos];
        }
    }
    return program;
}

// The arguments after it: blanks between them; 2n backslashes and a quote are n backslashes and a quote
// that opens or closes a quoted part, 2n+1 of them n backslashes and a literal quote, other backslashes
// literal; inside a quoted part, two quotes in a row are a literal one.
std::vector<std::wstring> parseArguments(std::wstring_view line, std::size_t pos) {
    std::vector<std::wstring> args;
    for (;;) {
        while (pos < line.size() && isBlank(line[pos])) { ++pos; }
        if (pos == line.size()) { return args; }
        std::wstring arg;
        bool quoted = false;
        while (pos < line.size() && (quoted || !isBlank(line[pos]))) {
            std::size_t backslashes = 0;
            while (pos < line.size() && line[pos] == L'\\') { ++backslashes, ++pos; }
            if (pos < line.size() && line[pos] == L'"') {
                arg.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    arg += L'"';
                } else if (quoted && pos + 1 < line.size() && line[pos + 1] == L'"') {
                    arg += L'"';
                    ++pos;
                } else {
                    quoted = !quoted;
                }
                ++pos;
            } else {
                arg.append(backslashes, L'\\');
                if (backslashes == 0 && pos < line.size() && (quoted || !isBlank(line[pos]))) {
                    arg += line[pos++];
                }
            }
        }
        args.push_back(arg);
    }
}

// Characters drawn mostly from those that quoting has to handle.
constexpr wchar_t kAlphabet[] = {L'a', L'\\',   L'"',      L' ',      L'\t', L'\n', L'\v', L'.',  L'&',
                                 L'|', L'<',    L'>',      L'^',      L'(',  L')',  L'%',  L'!',  L'b',
                                 L':', L'/',    L'\u4e2d', L'\u00e9', L'=',  L';',  L',',  L'\'', L'*',
                                 L'?', L'\x1b', L'\u3000', L'\u00a0', L'x',  L't',  L'c',  L'm',  L'd',
                                 L'T', L'A',    L'B',      L'C',      L'M',  L'D'};
constexpr std::size_t kLetters = sizeof kAlphabet / sizeof kAlphabet[0];

// A metacharacter of cmd.exe's own syntax outside quotes, which would run or redirect something.
bool leavesMetacharacter(std::wstring_view line) {
    bool quoted = false;
    for (wchar_t c : line) {
        if (c == L'"') {
            quoted = !quoted;
        } else if (!quoted && std::wstring_view(L"&|<>^()%!").find(c) != std::wstring_view::npos) {
            return true;
        }
    }
    return quoted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Byte 0xFF ends an argument; other bytes pick a character. The first argument is the program's path,
    // which a resolved Windows path never leaves empty nor gives a quote (no file name may hold one).
    std::vector<std::wstring> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            words.emplace_back();
        } else {
            words.back() += kAlphabet[data[i] % kLetters];
        }
    }
    const std::wstring& program = words[0];
    if (program.empty() || program.find(L'"') != std::wstring::npos) { return 0; }

    std::wstring line = vorlan::windowsProgramArg(program);
    for (std::size_t i = 1; i < words.size(); ++i) { vorlan::appendWindowsArg(line, words[i]); }

    std::size_t pos = 0;
    FUZZ_CHECK(parseProgram(line, pos) == program);
    std::vector<std::wstring> args = parseArguments(line, pos);
    FUZZ_CHECK(args == std::vector<std::wstring>(words.begin() + 1, words.end()));

    std::wstring word = vorlan::windowsProgramArg(program);
    std::wstring ext = program.size() >= 4 ? program.substr(program.size() - 4) : L"";
    for (wchar_t& c : ext) { c = c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }
    if (ext == L".bat" || ext == L".cmd") { FUZZ_CHECK(!leavesMetacharacter(word)); }
    return 0;
}

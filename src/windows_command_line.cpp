#include "windows_command_line.h"

namespace vorlan {

void appendWindowsArg(std::wstring& commandLine, const std::wstring& arg) {
    if (!commandLine.empty()) { commandLine += L' '; }
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        commandLine += arg;
        return;
    }
    commandLine += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        commandLine.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        commandLine += c;
    }
    commandLine.append(2 * backslashes, L'\\');
    commandLine += L'"';
}

std::wstring windowsProgramArg(const std::wstring& program) {
    // cmd.exe reads a batch file's command line and takes & | < > ^ ( ) outside quotes as its own syntax.
    std::wstring ext = program.substr(program.size() >= 4 ? program.size() - 4 : 0);
    for (wchar_t& c : ext) {
        if (c >= L'A' && c <= L'Z') { c = static_cast<wchar_t>(c - L'A' + L'a'); }
    }
    bool batch = ext == L".bat" || ext == L".cmd";
    if (!batch && program.find_first_of(L" \t") == std::wstring::npos) { return program; }
    return L"\"" + program + L"\"";
}

}  // namespace vorlan

#include "windows_command_line.h"

#include "text.h"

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

bool isBatchFile(std::string_view program) {
    std::string ext = asciiLower(program.substr(program.size() >= 4 ? program.size() - 4 : 0));
    return ext == ".bat" || ext == ".cmd";
}

std::string cmdVariableName(std::string_view text) {
    // Every two percent signs in a row are tried: whether cmd.exe goes on after an unset name at its
    // closing sign or at the one after its opening sign, no name it expands is missed.
    for (std::size_t open = text.find('%'); open != std::string_view::npos;) {
        std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) { break; }
        // The whole of it, as in %=C:% (a hidden entry, the current folder of drive C:), or the name before
        // a substring's or a replacement's colon.
        std::string_view inside = text.substr(open + 1, close - open - 1);
        std::string_view name = inside.starts_with('=') ? inside : inside.substr(0, inside.find(':'));
        if (!name.empty()) { return std::string(name); }
        if (!inside.empty()) { return std::string(inside); }
        open = close;
    }
    return "";
}

std::wstring windowsProgramArg(const std::wstring& program) {
    // cmd.exe reads a batch file's command line and takes & | < > ^ ( ) outside quotes as its own syntax.
    // The extension as isBatchFile reads it: its ASCII as it stands, any other unit a byte no extension
    // holds.
    std::string ext;
    for (wchar_t c : program.substr(program.size() >= 4 ? program.size() - 4 : 0)) {
        ext += static_cast<char32_t>(c) < 0x80 ? static_cast<char>(c) : '\x80';
    }
    bool batch = isBatchFile(ext);
    if (!batch && program.find_first_of(L" \t") == std::wstring::npos) { return program; }
    return L"\"" + program + L"\"";
}

}  // namespace vorlan

// What the Windows implementations of the platform headers share; only the *_windows.cpp files include it.
#pragma once

// Text both ways and the system's own error messages.

#include <windows.h>

#include <string>
#include <string_view>

#include "error.h"
#include "text_encoding.h"

namespace vorlan {

// Both ways by the one rule of text_encoding.h, which keeps an unpaired surrogate: a name or an environment
// entry read from the system is handed back to it unchanged, and two different ones never meet.
inline std::wstring toWide(std::string_view text) {
    std::u16string units = utf16FromUtf8(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string toUtf8(std::wstring_view wide) {
    return utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

// The system's own text for an error code, trailing period kept, line end removed.
inline std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                  reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) {  // English is not installed everywhere
        length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    }
    if (length == 0) { return "Windows error " + std::to_string(code); }
    std::wstring message(buffer, length);
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return toUtf8(message);
}

// A message's insert for the file ("Bad EXE format for %1.") names the path.
inline Error systemError(const char* op, const std::string& path, DWORD code) {
    std::string message = systemMessage(code);
    for (std::size_t at = message.find("%1"); at != std::string::npos;
         at = message.find("%1", at + path.size())) {
        message.replace(at, 2, path);
    }
    return std::string(op) + " " + path + ": " + message;
}

}  // namespace vorlan

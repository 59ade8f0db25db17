// A Windows child's command line, one string that the child's C runtime splits again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Windows command-line quoting that the C runtime parses back to `arg` unchanged.
void appendWindowsArg(std::wstring& commandLine, const std::wstring& arg);
// The program part of a command line: parsed by quotes alone, so quoted when it holds a blank or tab, and
// always for a batch file (.bat, .cmd), whose line cmd.exe reads.
std::wstring windowsProgramArg(const std::wstring& program);

// Whether `program` is a batch file (.bat, .cmd, any letter case), which Windows runs through cmd.exe.
bool isBatchFile(std::string_view program);
// The name in the first %NAME% (or %NAME:...%, a substring or a replacement) of `text`, a batch file's
// command line, that cmd.exe may put a value in place of; "" for none. Any name at all: besides the
// environment, cmd.exe has its own (%CD%, %RANDOM%, %DATE%, %ERRORLEVEL%...), and what the environment
// holds when cmd.exe reads the line is not known here.
std::string cmdVariableName(std::string_view text);

}  // namespace vorlan

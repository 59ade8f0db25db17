#pragma once

// A Windows child's command line, one string that the child's C runtime splits again.

#include <string>

namespace vorlan {

// Windows command-line quoting that the C runtime parses back to `arg` unchanged.
void appendWindowsArg(std::wstring& commandLine, const std::wstring& arg);
// The program part of a command line: parsed by quotes alone, so quoted when it holds a blank or tab, and
// always for a batch file (.bat, .cmd), whose line cmd.exe reads.
std::wstring windowsProgramArg(const std::wstring& program);

}  // namespace vorlan

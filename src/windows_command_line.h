#pragma once

// A Windows child's command line, one string that the child's C runtime splits again.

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
// The name of a variable of `env` (entries "NAME=value") whose value cmd.exe would put in `text`, a batch
// file's command line, where it reads %NAME% (or %NAME:...%, a substring or a replacement); "" for none.
// Names compare without regard to ASCII letter case; a %...% of a name that is not set stays as written.
std::string cmdExpandedVariable(std::string_view text, const std::vector<std::string>& env);

}  // namespace vorlan

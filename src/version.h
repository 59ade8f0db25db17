// The program's version: the line that names it and the banner that compares it with the newest.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// The words `vorlan version` starts its line with, the version following after a space: how a program
// shows that it is this one, whatever its version.
inline constexpr std::string_view kVersionLineWords = "vorlan version";
// The line `vorlan version` prints, without its line end.
std::string versionLine();

// The current version, and the latest published one as npm reports it, with a hint when they differ.
void printVersionInfo();

}  // namespace vorlan

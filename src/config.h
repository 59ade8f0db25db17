#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace vorlan {

// ~/.vorlan, or the relative ".vorlan" when the home directory is unknown.
std::string getConfigDir();
std::string keyFile(const std::string& group);

// Group names in byte order of their key files' names.
Error listGroups(std::vector<std::string>& groups);
// The group's API key with surrounding white space removed.
Error readKey(const std::string& group, std::string& key);

bool isReservedCommand(std::string_view cmd);
// Ends the process with status 1 when the name could reach outside the configuration directory.
void requireValidGroupName(const std::string& group);

}  // namespace vorlan

namespace vorlan {

// One answer of a line prompt from a byte source (-1 ends it): the first word of the line, surrounding
// white space dropped, and the rest of the line through its end consumed, never more.
std::string readAnswer(const std::function<int()>& nextByte);
// Writes the prompt and reads one answer from standard input; a secret answer is not echoed.
std::string linePrompt(const std::string& prompt, bool secret = false);

void addConfigCmd(const std::vector<std::string>& args);
void editConfigCmd(const std::vector<std::string>& args);
void deleteConfigCmd(const std::vector<std::string>& args);
void listConfigsCmd();
// First-run creation: the name and key prompts; returns the error, "" on success.
Error createConfig();

}  // namespace vorlan

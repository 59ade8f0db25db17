// The group commands: add, edit, delete, list, and the first run's creation.
#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "key_store.h"

namespace vorlan {

// The checked name of a group to look up, which may hold what a new group's name may not (a command word, a
// control character); the process ends with status 1 when it could reach outside the configuration
// directory.
GroupName requireGroupName(const std::string& group);

void addConfigCmd(const std::vector<std::string>& args);
void editConfigCmd(const std::vector<std::string>& args);
void deleteConfigCmd(const std::vector<std::string>& args);
void listConfigsCmd();
// First-run creation: the name and key prompts.
Error createConfig();

}  // namespace vorlan

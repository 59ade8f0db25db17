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
// Why a hidden answer or the list cannot be read when standard input is a terminal handed over as a pipe.
inline constexpr const char* kTerminalPipeRefusal =
    "错误: 标准输入是 mintty 终端的管道 (Git Bash 未启用 ConPTY)，输入的内容无法隐藏，按键也无法逐个读取；"
    "请用 winpty vorlan 运行";
// First-run creation: the name and key prompts.
Error createConfig();

}  // namespace vorlan

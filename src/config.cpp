#include "config.h"

#include <utility>

#include "text.h"

namespace vorlan {

namespace {
const char* const kReserved[] = {"help",   "add",  "new",     "edit",   "delete",
                                 "remove", "list", "version", "update", "hello"};
}

std::string getConfigDir() {
    return joinPath(kNativeOs, {homeDir(), ".vorlan"});
}

std::string keyFile(const std::string& group) {
    return joinPath(kNativeOs, {getConfigDir(), group + ".key"});
}

Error listGroups(std::vector<std::string>& groups) {
    groups.clear();
    std::vector<DirEntry> entries;
    if (Error error = listDirectory(getConfigDir(), entries); !error.empty()) return error;
    for (const DirEntry& entry : entries) {
        if (!entry.isDirectory && entry.name.ends_with(".key")) {
            groups.push_back(entry.name.substr(0, entry.name.size() - 4));
        }
    }
    return {};
}

Error readKey(const std::string& group, std::string& key) {
    std::string content;
    Error error = readFile(keyFile(group), content);
    key = error.empty() ? trimSpace(content) : std::string();
    return error;
}

bool isReservedCommand(std::string_view cmd) {
    for (const char* name : kReserved) {
        if (cmd == name) return true;
    }
    return false;
}

void requireValidGroupName(const std::string& group) {
    if (isValidGroupName(kNativeOs, group)) return;
    writeErr("错误: 分组名 '" + group + "' 无效\n");
    exitProcess(1);
}

}  // namespace vorlan

namespace vorlan {

namespace {

// Ends the process when the name is a command word or could reach outside the configuration directory.
void requireUsableGroupName(const std::string& group) {
    if (isReservedCommand(group)) {
        writeErr("错误: '" + group + "' 是保留命令，不能用作分组名\n");
        exitProcess(1);
    }
    requireValidGroupName(group);
}

// The group named on the command line of edit or delete; the process ends unless its key file exists.
const std::string& existingGroupArgument(const std::vector<std::string>& args, const std::string& command) {
    if (args.size() < 3) {
        writeErr("用法: vorlan " + command + " <group>\n");
        exitProcess(1);
    }
    const std::string& group = args[2];
    requireValidGroupName(group);
    if (fileState(keyFile(group)) == FileState::missing) {
        writeErr("分组 '" + group + "' 不存在\n");
        exitProcess(1);
    }
    return group;
}

// The key is typed without echo, so a control character that got in unseen (Ctrl-V where it does not
// paste, a terminal's bracketed-paste marks) must not replace a working key.
std::string promptKey(const std::string& prompt) {
    std::string key = linePrompt(prompt, true);
    if (hasControlCharacter(key)) {
        writeErr("错误: API Key 含有控制字符\n");
        exitProcess(1);
    }
    return key;
}

}  // namespace

std::string readAnswer(const std::function<int()>& nextByte) {
    bool ended = false;
    int carried = -1;  // a byte read while finishing a broken UTF-8 sequence, to be taken next
    auto next = [&]() -> int {
        if (carried >= 0) return std::exchange(carried, -1);
        if (ended) return -1;  // a terminal would block on a second read after its end of input
        int b = nextByte();
        ended = b < 0;
        return b;
    };
    // One character: its bytes, and whether it is white space. Bytes that do not form valid UTF-8 are
    // ordinary characters, so they stay part of the word.
    std::string ch;
    bool space = false;
    auto readChar = [&]() -> bool {
        ch.clear();
        int b = next();
        if (b < 0) return false;
        ch += static_cast<char>(b);
        std::size_t need = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        while (ch.size() < need) {
            int c = next();
            if (c < 0) break;
            if ((c & 0xC0) != 0x80) {
                carried = c;
                break;
            }
            ch += static_cast<char>(c);
        }
        char32_t c;
        space = decodeUtf8(ch, 0, c) == ch.size() && isSpace(c);
        return true;
    };

    do {
        if (!readChar() || ch == "\n") return {};
    } while (space);
    std::string answer = ch;
    while (readChar() && !space) answer += ch;
    // Whatever else the line holds is dropped with it, so a stray word never answers the next prompt.
    while (!ended && ch != "\n" && readChar()) {
    }
    return answer;
}

std::string linePrompt(const std::string& prompt, bool secret) {
    writeOut(prompt);
    InputBytes input;
    std::string answer;
    auto read = [&] { answer = readAnswer([&] { return readInputByte(input); }); };
    if (!secret) {
        read();
    } else if (readWithoutEcho(read)) {
        writeOut("\n");  // the unechoed Enter did not move the cursor
    }
    return answer;
}

Error createConfig() {
    if (Error error = makeDirs(getConfigDir()); !error.empty()) return error;
    std::string group = linePrompt("输入分组名称: ");
    requireUsableGroupName(group);
    std::string key = promptKey("输入 API Key: ");
    return writeFileAtomic(keyFile(group), key);
}

void addConfigCmd(const std::vector<std::string>& args) {
    std::string group = args.size() >= 3 ? args[2] : linePrompt("输入分组名称: ");
    requireUsableGroupName(group);
    std::string key = promptKey("输入 API Key: ");
    makeDirs(getConfigDir());  // a failure here shows as the write's failure
    if (Error error = writeFileAtomic(keyFile(group), key); !error.empty()) {
        writeErr("保存失败: " + error + "\n");
        exitProcess(1);
    }
    writeOut("分组 '" + group + "' 已添加\n");
}

void editConfigCmd(const std::vector<std::string>& args) {
    const std::string& group = existingGroupArgument(args, "edit");
    std::string current;
    readKey(group, current);  // an unreadable key is replaced without being shown
    if (current.size() > 10) {
        writeOut("当前 Key: " + current.substr(0, 4) + "..." + current.substr(current.size() - 4) + "\n");
    }
    std::string key = promptKey("输入新的 API Key: ");
    if (Error error = writeFileAtomic(keyFile(group), key); !error.empty()) {
        writeErr("更新失败: " + error + "\n");
        exitProcess(1);
    }
    writeOut("分组 '" + group + "' 已更新\n");
}

void deleteConfigCmd(const std::vector<std::string>& args) {
    const std::string& group = existingGroupArgument(args, "delete");
    std::string answer = linePrompt("确定删除分组 '" + group + "'? (y/N): ");
    if (answer != "y" && answer != "Y") {
        writeOut("已取消\n");
        return;
    }
    if (Error error = removeFile(keyFile(group)); !error.empty()) {
        writeErr("删除失败: " + error + "\n");
        exitProcess(1);
    }
    writeOut("分组 '" + group + "' 已删除\n");
}

void listConfigsCmd() {
    std::vector<std::string> groups;
    listGroups(groups);  // a directory that cannot be listed holds no groups to show
    if (groups.empty()) {
        writeOut("暂无配置\n");
        return;
    }
    std::string text = "已配置的分组:\n";
    for (const std::string& group : groups) text += "  - " + group + "\n";
    writeOut(text);
}

}  // namespace vorlan

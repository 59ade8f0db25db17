#include "config.h"

#include "escaped_text.h"
#include "files.h"
#include "key_store.h"
#include "line_prompt.h"
#include "report.h"
#include "terminal.h"
#include "text.h"
#include "text_encoding.h"

namespace vorlan {
namespace {

// Shown escaped, as a refused name may hold control characters or bytes that are no text.
[[noreturn]] void failForInvalidName(const std::string& group) {
    fail("错误: 分组名 '" + withControlsAndStrayBytesEscaped(group) + "' 无效");
}

// The checked name of a new group; the process ends when it is a command word, could reach outside the
// configuration directory or holds a control character.
GroupName requireNewGroupName(const std::string& group) {
    std::optional<GroupName> checked;
    switch (checkNewGroupName(group, checked)) {
        case NameRefusal::kCommandWord:
            fail("错误: '" + group + "' 是保留命令，不能用作分组名");
        case NameRefusal::kInvalid:
            failForInvalidName(group);
        case NameRefusal::kNone:
            break;
    }
    return *checked;
}

// The end of input (Ctrl-D, /dev/null, a closed or failed standard input) is no answer: neither a group
// nor a key is written for it, so a key is never emptied by a prompt nobody answered.
[[noreturn]] void failForNoAnswer() {
    fail("错误: 输入已结束，未保存");
}

// A new group's name asked at the prompt. The prompt reads one word: a line of several is refused, as its
// first word alone could be another group's name.
std::string promptGroupName() {
    Answer name = linePrompt("输入分组名称: ");
    if (name.noLine) { failForNoAnswer(); }
    if (name.moreWords) { fail("错误: 分组名含有空白字符"); }
    return name.word;
}

// The group named on the command line of edit or delete; the process ends unless its key file exists.
GroupName existingGroupArgument(const std::vector<std::string>& args, const std::string& command) {
    if (args.size() < 3) { fail("用法: vorlan " + command + " <group>"); }
    GroupName group = requireGroupName(args[2]);
    if (fileState(keyFile(group)) == FileState::kMissing) {
        fail("分组 '" + withControlsEscaped(group.text()) + "' 不存在");
    }
    return group;
}

// The key is typed or pasted without echo, so what got in unseen must not replace a working key: a
// control character (Ctrl-V where it does not paste, a terminal's bracketed-paste marks), a format
// character copied along from a web page or a chat program, or a second word, which would leave a key
// silently cut short; so must a paste longer than the terminal's line, which the kernel cuts.
std::string promptKey(const std::string& prompt) {
    // There every key typed would show.
    if (inputIsTerminalPipe()) { fail(kTerminalPipeRefusal); }
    Answer key = linePrompt(prompt, true);
    if (key.noLine) { failForNoAnswer(); }
    if (key.cut) { fail("错误: API Key 超过了终端一行能容纳的长度，未保存"); }
    // A console or pipe in another code page (cmd.exe on 936 pipes GBK) hands over bytes that are no UTF-8.
    if (!isValidUtf8(key.word)) { fail("错误: API Key 含有非 UTF-8 字节"); }
    if (hasControlFormatIgnorableOrStrayByte(key.word)) { fail("错误: API Key 含有控制字符"); }
    if (key.moreWords) { fail("错误: API Key 含有空白字符"); }
    return key.word;
}

// Asks for the group's key and puts it in the group's key file.
Error promptAndSaveKey(const GroupName& group, const std::string& prompt) {
    std::string key = promptKey(prompt);
    (void)makeDirs(getConfigDir());  // a failure here shows as the write's failure
    return writeFileAtomic(keyFile(group), key);
}

}  // namespace

GroupName requireGroupName(const std::string& group) {
    std::optional<GroupName> checked = checkGroupName(group);
    if (!checked) { failForInvalidName(group); }
    return *checked;
}

Error createConfig() {
    // A directory that cannot be made is reported before anything is asked.
    if (Error error = makeDirs(getConfigDir())) { return error; }
    GroupName group = requireNewGroupName(promptGroupName());
    return promptAndSaveKey(group, "输入 API Key: ");
}

void addConfigCmd(const std::vector<std::string>& args) {
    GroupName group = requireNewGroupName(args.size() >= 3 ? args[2] : promptGroupName());
    if (Error error = promptAndSaveKey(group, "输入 API Key: ")) { fail("保存失败: " + error.text()); }
    writeOut("分组 '" + group.text() + "' 已添加\n");
}

void editConfigCmd(const std::vector<std::string>& args) {
    GroupName group = existingGroupArgument(args, "edit");
    std::string current;
    Error readError = readKey(group, current);
    // What is no file (a FIFO, a device) is not replaced by a key, nor written through a link to it.
    if (readError && fileState(keyFile(group)) == FileState::kNotAFile) {
        fail("读取配置失败: " + readError.text());
    }
    // Any other key that cannot be read is replaced without being shown. The ends shown are cut by bytes;
    // a control character in them (a hand-edited file) is written as an escape, never to the terminal.
    if (current.size() > 10) {
        writeOut("当前 Key: " + withControlsEscaped(current.substr(0, 4)) + "..." +
                 withControlsEscaped(current.substr(current.size() - 4)) + "\n");
    }
    if (Error error = promptAndSaveKey(group, "输入新的 API Key: ")) { fail("更新失败: " + error.text()); }
    writeOut("分组 '" + withControlsEscaped(group.text()) + "' 已更新\n");
}

void deleteConfigCmd(const std::vector<std::string>& args) {
    GroupName group = existingGroupArgument(args, "delete");
    // A name made by hand may hold control characters: shown escaped, never acting on the terminal.
    std::string shown = withControlsEscaped(group.text());
    std::string answer = linePrompt("确定删除分组 '" + shown + "'? (y/N): ").word;
    if (answer != "y" && answer != "Y") {
        writeOut("已取消\n");
        return;
    }
    if (Error error = removeFile(keyFile(group))) { fail("删除失败: " + error.text()); }
    writeOut("分组 '" + shown + "' 已删除\n");
}

void listConfigsCmd() {
    std::vector<std::string> groups;
    (void)listGroups(groups);  // a directory that cannot be listed holds no groups to show
    if (groups.empty()) {
        printResult("暂无配置\n");
        return;
    }
    // On a terminal a name made by hand with control characters is shown escaped; piped, the list is the
    // names' bytes as they are, for the program that reads it.
    bool escaped = outputIsTerminal();
    std::string text = "已配置的分组:\n";
    for (const std::string& group : groups) {
        text += "  - ";
        text += escaped ? withControlsEscaped(group) : group;
        text += '\n';
    }
    printResult(text);
}

}  // namespace vorlan

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_words.h"
#include "config.h"
#include "escaped_text.h"
#include "installed_command.h"
#include "interactive.h"
#include "key_store.h"
#include "launcher.h"
#include "npm.h"
#include "process.h"
#include "report.h"
#include "self_replace.h"
#include "terminal.h"
#include "text_encoding.h"
#include "version.h"

namespace vorlan {
namespace {

void printHelp() {
    printResult(
        "vorlan - Claude CLI 快速启动器\n"
        "\n使用方法:\n"
        "  vorlan              交互式选择分组并启动\n"
        "  vorlan <group>      使用指定分组启动 Claude\n"
        "\n配置管理:\n"
        "  vorlan add [group]  添加新分组\n"
        "  vorlan edit <group> 编辑分组\n"
        "  vorlan delete <group> 删除分组\n"
        "  vorlan list         列出所有分组\n"
        "\n其他:\n"
        "  vorlan version      显示版本\n"
        "  vorlan update       更新到最新版本\n"
        "  vorlan help         显示此帮助\n");
}

[[noreturn]] void launchWithGroup(const std::string& group) {
    GroupName checked = requireGroupName(group);
    std::string key;
    if (Error error = readKey(checked, key)) { fail("读取配置失败: " + error.text()); }
    writeOut("正在使用分组 '" + withControlsEscaped(group) + "' 启动 Claude...\n");
    launchClaude(key);
}

[[noreturn]] void runInteractive() {
    printVersionInfo();
    std::vector<std::string> groups;
    if (listGroups(groups) || groups.empty()) {
        writeOut("未找到配置，开始创建...\n");
        if (Error error = createConfig()) { fail("创建配置失败: " + error.text()); }
        (void)listGroups(groups);  // the group just written is there; if not, the list shows none
    }
    std::string chosen;
    if (Error error = selectGroup(groups, chosen)) {
        if (inputIsTerminalPipe()) { writeErr(std::string(kTerminalPipeRefusal) + "\n"); }
        fail("选择失败: " + error.text());
    }
    launchWithGroup(chosen);
}

void updateSelf() {
    writeOut("Updating vorlan...\n");
    std::string npm;
    int interrupt = 0;  // npm was ended by the console interrupt
    Error error = findExecutable("npm", npm);
    if (!error) {
        // npm replaces this very program's file; its success says the package is installed, not that its
        // command runs here.
        error = runReplacingSelf([&] { return npmInstallLatest(npm, interrupt); },
                                 [&] { return ensureInstalledCommandRuns(npm); }, reinstallCommand());
    }
    if (error) { fail("Update failed: " + error.text(), interrupt); }
    writeOut("Update completed!\n");
}

}  // namespace

int runMain(const std::vector<std::string>& args) {
    resetInheritedSignals();
    refuseCoreDumps();
    if (args.size() < 2) { runInteractive(); }
    std::optional<Command> command = parseCommand(args[1]);
    if (!command) { launchWithGroup(args[1]); }
    switch (*command) {
        case Command::kAdd:
            addConfigCmd(args);
            break;
        case Command::kEdit:
            editConfigCmd(args);
            break;
        case Command::kRemove:
            deleteConfigCmd(args);
            break;
        case Command::kList:
            listConfigsCmd();
            break;
        case Command::kHelp:
            printHelp();
            break;
        case Command::kVersion:
            printResult(versionLine() + "\n");
            break;
        case Command::kHello:
            printResult("Hello from vorlan!\n");
            break;
        case Command::kUpdate:
            updateSelf();
            break;
    }
    return 0;
}

}  // namespace vorlan

// The entry point is the one place this unit meets the platform: Windows hands over UTF-16 words. An
// unpaired surrogate in one stays recognisable, so that the name check can refuse it.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        std::wstring_view word = argv[i];
        // wchar_t is 16 bits wide on Windows, so the units are copied one to one before the
        // conversion.
        args.push_back(vorlan::utf8FromUtf16(std::u16string(word.begin(), word.end())));
    }
    return vorlan::runMain(args);
}
#else
int main(int argc, char** argv) {
    // The range stops before argv[argc], the null pointer that ends the array and from which no
    // string can be built.
    return vorlan::runMain(std::vector<std::string>(argv, argv + argc));
}
#endif

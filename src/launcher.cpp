#include "launcher.h"

#include "build_info.h"
#include "platform.h"

namespace vorlan {

void launchClaude(const std::string& apiKey) {
    std::string claude;
    if (!findExecutable("claude", claude).empty()) {
        writeErr("错误: 未找到 claude 命令，请先安装 Claude CLI\n");
        exitProcess(1);
    }
    // An environment claude cannot be given and a child that could not start are failures, not a finished
    // session: say so instead of exiting 0.
    std::vector<std::string> env;
    Error error = claudeEnvironment(kNativeOs, environmentEntries(), apiKey, kBaseUrl,
                                    getEnv("SYSTEMROOT").value_or(""), env);
    if (error.empty()) {
        ChildOptions options{
            .program = claude, .args = {claude}, .env = std::move(env), .ignoreInterrupts = true};
        ChildResult result;
        error = runChild(options, result);
    }
    if (!error.empty()) {
        writeErr("启动 claude 失败: " + error + "\n");
        exitProcess(1);
    }
    exitProcess(0);
}

}  // namespace vorlan

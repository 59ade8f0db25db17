#include "launcher.h"

#include <cstdlib>

#include "build_info.h"
#include "child_env.h"
#include "process.h"
#include "report.h"

namespace vorlan {

void launchClaude(const std::string& apiKey) {
    std::string claude;
    if (findExecutable("claude", claude)) { fail("错误: 未找到 claude 命令，请先安装 Claude CLI"); }
    // An environment claude cannot be given and a child that could not start are failures, not a finished
    // session: say so instead of exiting 0.
    std::vector<std::string> env;
    Error error = claudeEnvironment(kNativeOs, environmentEntries(), apiKey, kBaseUrl,
                                    getEnv("SYSTEMROOT").value_or(""), env);
    if (!error) {
        ChildOptions options{
            .program = claude, .args = {claude}, .env = std::move(env), .ignoreInterrupts = true};
        ChildResult result;
        error = runChild(options, result);
    }
    if (error) { fail("启动 claude 失败: " + error.text()); }
    std::exit(0);
}

}  // namespace vorlan

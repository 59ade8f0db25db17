#include "launcher.h"

#include <cstdlib>

#include "build_info.h"
#include "platform_rules.h"
#include "process.h"
#include "report.h"

namespace vorlan {

std::vector<std::string> removeEnv(Os os, const std::vector<std::string>& env, std::string_view key) {
    std::vector<std::string> kept;
    kept.reserve(env.size());
    for (const std::string& entry : env) {
        if (!isEnvEntryOf(os, entry, key)) { kept.push_back(entry); }
    }
    return kept;
}

Error claudeEnvironment(Os os, std::vector<std::string> inherited, std::string_view apiKey,
                        std::string_view baseUrl, const std::string& systemRoot,
                        std::vector<std::string>& env) {
    inherited.push_back("ANTHROPIC_BASE_URL=" + std::string(baseUrl));
    inherited.push_back("ANTHROPIC_AUTH_TOKEN=" + std::string(apiKey));
    inherited.push_back("CLAUDE_CODE_USE_BEDROCK=0");
    inherited.push_back("CLAUDE_CODE_DISABLE_TELEMETRY=1");
    env = removeEnv(os, inherited, "ANTHROPIC_API_KEY");
    return normalizeEnv(os, env, systemRoot);
}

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

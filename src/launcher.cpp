#include "launcher.h"

#include <cstdlib>
#include <utility>

#include "build_info.h"
#include "env_entries.h"
#include "process.h"
#include "report.h"
#include "text.h"
#include "text_encoding.h"

namespace vorlan {

std::vector<std::string> removeEnv(Os os, std::vector<std::string> env, std::string_view key) {
    std::erase_if(env, [&](const std::string& entry) { return isEnvEntryOf(os, entry, key); });
    return env;
}

Error claudeEnvironment(Os os, std::vector<std::string> inherited, std::string_view apiKey,
                        std::string_view baseUrl, const std::string& systemRoot,
                        std::vector<std::string>& env) {
    // Windows hands a child its environment as UTF-16: bytes that are no UTF-8 would reach claude as
    // U+FFFD, another key, where POSIX passes them as they are.
    if (os == Os::kWindows && utf8FromUtf16(utf16FromUtf8(apiKey)) != apiKey) {
        return "the key file is not UTF-8 text; Windows would give claude another key";
    }
    inherited.reserve(inherited.size() + 4);
    inherited.push_back("ANTHROPIC_BASE_URL=" + std::string(baseUrl));
    inherited.push_back("ANTHROPIC_AUTH_TOKEN=" + std::string(apiKey));
    inherited.push_back("CLAUDE_CODE_USE_BEDROCK=0");
    inherited.push_back("CLAUDE_CODE_DISABLE_TELEMETRY=1");
    env = removeEnv(os, std::move(inherited), "ANTHROPIC_API_KEY");
    return normalizeEnv(os, env, systemRoot);
}

void launchClaude(const std::string& apiKey) {
    std::string claude;
    if (findExecutable("claude", claude)) { fail("错误: 未找到 claude 命令，请先安装 Claude CLI"); }
    // An environment claude cannot be given and a child that could not start are failures, not a finished
    // session: say so instead of exiting 0.
    std::vector<std::string> env;
    Error error = claudeEnvironment(kNativeOs, environmentEntries(), apiKey, kBaseUrl, systemRoot(), env);
    if (!error) {
        ChildOptions options{
            .program = claude, .args = {claude}, .env = std::move(env), .ignoreInterrupts = true};
        ChildResult result;
        error = runChild(options, result);
        if (!error && result.interrupt) { endByInterrupt(result.interrupt); }
        // Ended here, the options' strings are not freed one by one on the way out.
        if (!error) { std::exit(0); }
    }
    fail("启动 claude 失败: " + error.text());
}

}  // namespace vorlan

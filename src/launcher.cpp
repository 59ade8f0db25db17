#include "launcher.h"

#include <cstdlib>
#include <unordered_set>

#include "build_info.h"
#include "process.h"
#include "report.h"
#include "text.h"

namespace vorlan {

std::string envName(Os os, std::string_view entry) {
    std::size_t from = os == Os::kWindows && !entry.empty() && entry[0] == '=' ? 1 : 0;
    return std::string(entry.substr(0, entry.find('=', from)));
}

bool isEnvEntryOf(Os os, std::string_view entry, std::string_view name) {
    std::size_t from = os == Os::kWindows && !entry.empty() && entry[0] == '=' ? 1 : 0;
    if (entry.find('=', from) == std::string_view::npos) { return false; }
    std::string own = envName(os, entry);
    return os == Os::kWindows ? asciiLower(own) == asciiLower(name) : own == name;
}

Error normalizeEnv(Os os, std::vector<std::string>& env, const std::string& systemRoot) {
    for (const std::string& entry : env) {
        if (entry.find('\0') != std::string::npos) { return "environment variable contains NUL"; }
    }
    auto key = [os](std::string_view entry) {
        std::string name = envName(os, entry);
        return os == Os::kWindows ? asciiLower(name) : name;
    };
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    for (auto it = env.rbegin(); it != env.rend(); ++it) {
        if (seen.insert(key(*it)).second) { kept.push_back(std::move(*it)); }
    }
    env.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
    if (os == Os::kWindows && !seen.count("systemroot")) { env.push_back("SYSTEMROOT=" + systemRoot); }
    return {};
}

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
    Error error = claudeEnvironment(kNativeOs, environmentEntries(), apiKey, kBaseUrl, systemRoot(), env);
    if (!error) {
        ChildOptions options{
            .program = claude, .args = {claude}, .env = std::move(env), .ignoreInterrupts = true};
        ChildResult result;
        error = runChild(options, result);
        if (!error && result.interrupt) { endByInterrupt(result.interrupt); }
    }
    if (error) { fail("启动 claude 失败: " + error.text()); }
    std::exit(0);
}

}  // namespace vorlan

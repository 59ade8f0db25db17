#include "npm.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "env_entries.h"
#include "process.h"
#include "text.h"

namespace vorlan {
namespace {

// Whether the entry's name is npm's `setting`: npm takes every variable named npm_config_* in any letter
// case, turns each "_" after the prefix (but a first one) into "-" and lower-cases the rest.
bool namesNpmSetting(Os os, const std::string& entry, std::string_view setting) {
    const std::string prefix = "npm_config_";
    std::string name = asciiLower(envName(os, entry));
    if (!name.starts_with(prefix) || name.size() == prefix.size()) { return false; }
    std::string key = name.substr(prefix.size());
    std::replace(key.begin() + 1, key.end(), '_', '-');
    return key == setting;
}

bool hasEmptyValue(const std::string& entry) {
    return entry.find('=', 1) == entry.size() - 1;
}

struct NpmSetting {
    std::string_view name, value;
};

// `inherited` with each of npm's `settings` given its value through one entry added at the end, except
// those the user set, whose value is never changed; nullopt to inherit the program's own environment
// unchanged when the user set them all. Entries of an added setting with an empty value are left out, so
// the added name is none the environment holds and nothing needs normalising.
std::optional<std::vector<std::string>> npmEnvWith(Os os, const std::vector<std::string>& inherited,
                                                   std::initializer_list<NpmSetting> settings) {
    std::vector<std::string> env = inherited;
    bool added = false;
    for (const NpmSetting& setting : settings) {
        if (isNpmSettingInEnv(os, inherited, setting.name)) { continue; }
        // Empty entries of the setting, which npm ignores, make way for ours.
        std::erase_if(env,
                      [&](const std::string& entry) { return namesNpmSetting(os, entry, setting.name); });
        std::string name = "npm_config_" + std::string(setting.name);
        std::replace(name.begin(), name.end(), '-', '_');
        env.push_back(name + "=" + std::string(setting.value));
        added = true;
    }
    if (!added) { return std::nullopt; }
    return env;
}

}  // namespace

bool isNpmSettingInEnv(Os os, const std::vector<std::string>& env, std::string_view setting) {
    return std::any_of(env.begin(), env.end(), [&](const std::string& entry) {
        return namesNpmSetting(os, entry, setting) && !hasEmptyValue(entry);
    });
}

std::optional<std::vector<std::string>> npmInstallEnv(Os os, const std::vector<std::string>& inherited) {
    if (os == Os::kWindows) { return std::nullopt; }
    return npmEnvWith(os, inherited, {{"allow-scripts", "vorlan"}});
}

std::optional<std::vector<std::string>> npmViewEnv(Os os, const std::vector<std::string>& inherited) {
    // A registry that accepts the connection and never answers (a proxy, a firewall) would otherwise hold
    // the list for npm's 5 minutes. Measured with npm 11 and 12 on a loopback server: the limit counts
    // from the request, npm's own start adds 0.2 s, and a registry answering after 1.5 s is still heard.
    return npmEnvWith(os, inherited, {{"fetch-retries", "0"}, {"fetch-timeout", "3000"}});
}

namespace {

// A run that is the user's: npm's output reaches the terminal, and so does a console interrupt, which npm
// acts on.
Error watchNpm(const std::string& npm, std::vector<std::string> args,
               std::optional<std::vector<std::string>> env, int& interrupt) {
    ChildResult result;
    Error error = runChildChecked({.program = npm,
                                   .args = std::move(args),
                                   .env = std::move(env),
                                   .nullInput = true,
                                   .ignoreInterrupts = true},
                                  result);
    interrupt = result.interrupt;
    return error;
}

// A run that is a question: standard output comes back trimmed in `out`, standard error is dropped; npm is
// ended after timeLimitMs when one is given.
Error askNpm(const std::string& npm, std::vector<std::string> args,
             std::optional<std::vector<std::string>> env, std::string& out, int timeLimitMs = 0) {
    ChildResult result;
    Error error = runChildChecked({.program = npm,
                                   .args = std::move(args),
                                   .env = std::move(env),
                                   .nullInput = true,
                                   .captureOutput = true,
                                   .timeLimitMs = timeLimitMs},
                                  result);
    out = trimSpace(result.out);
    return error;
}

// Whether npm's configuration, from any source npm reads, holds an allow-scripts of the user's. When npm
// cannot tell, the answer is yes: the user's setting is never to be overridden.
// A warning that npm or a preloaded module prints comes before the answer: the answer is the last line.
std::string lastLine(const std::string& out) {
    std::size_t lastBreak = out.rfind('\n');
    return lastBreak == std::string::npos ? out : trimSpace(std::string_view(out).substr(lastBreak + 1));
}

bool userSetAllowScripts(const std::string& npm) {
    std::string value;
    // -g: as the global install reads it, without the .npmrc of a project the user happens to stand in.
    return askNpm(npm, {"npm", "config", "get", "allow-scripts", "-g"}, std::nullopt, value) ||
           !value.empty();
}

}  // namespace

Error npmInstallLatest(const std::string& npm, int& interrupt) {
    interrupt = 0;
    std::optional<std::vector<std::string>> env = npmInstallEnv(kNativeOs, environmentEntries());
    // npm ranks its environment above every npmrc: the allowance goes in only where the user has none.
    if (env && userSetAllowScripts(npm)) { env = std::nullopt; }
    return watchNpm(npm, {"npm", "install", "-g", "vorlan@latest"}, std::move(env), interrupt);
}

Error npmLatestVersion(const std::string& npm, std::string& version) {
    std::string out;
    // npm's own request limit does not cover everything that can stall it (a proxy that accepts the
    // connection and never answers its CONNECT, a process npm started that holds it): the check as a whole
    // has a limit too, past npm's request limit and its start, so that the list comes within 5 s.
    const int kCheckLimitMs = 4000;
    Error error = askNpm(npm, {"npm", "view", "vorlan", "version"},
                         npmViewEnv(kNativeOs, environmentEntries()), out, kCheckLimitMs);
    version = lastLine(out);
    return error;
}

Error npmGlobalRoot(const std::string& npm, std::string& root) {
    std::string out;
    if (Error error = askNpm(npm, {"npm", "root", "-g"}, std::nullopt, out)) {
        return "npm root -g: " + error.text();
    }
    root = lastLine(out);
    if (root.empty()) { return "npm root -g named no folder"; }
    return {};
}

}  // namespace vorlan

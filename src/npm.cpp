#include "npm.h"

#include <optional>
#include <vector>

#include "platform_rules.h"
#include "process.h"
#include "text.h"

namespace vorlan {
namespace {

// A watched run is the user's: npm's output reaches the terminal, and so does a console interrupt, which
// npm acts on. A quiet run is a question: standard output comes back trimmed in `out`, standard error is
// dropped.
enum class NpmRun { kWatched, kQuiet };

Error runNpm(const std::string& npm, std::vector<std::string> args,
             std::optional<std::vector<std::string>> env, NpmRun run, std::string& out) {
    ChildOptions options{.program = npm,
                         .args = std::move(args),
                         .env = std::move(env),
                         .nullInput = true,
                         .captureOutput = run == NpmRun::kQuiet,
                         .ignoreInterrupts = run == NpmRun::kWatched};
    ChildResult result;
    Error error = runChild(options, result);
    if (!error) { error = result.exitFailure; }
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
    return runNpm(npm, {"npm", "config", "get", "allow-scripts", "-g"}, std::nullopt, NpmRun::kQuiet,
                  value) ||
           !value.empty();
}

}  // namespace

Error npmInstallLatest(const std::string& npm) {
    std::optional<std::vector<std::string>> env = npmInstallEnv(kNativeOs, environmentEntries());
    // npm ranks its environment above every npmrc: the allowance goes in only where the user has none.
    if (env && userSetAllowScripts(npm)) { env = std::nullopt; }
    std::string none;
    return runNpm(npm, {"npm", "install", "-g", "vorlan@latest"}, std::move(env), NpmRun::kWatched, none);
}

Error npmLatestVersion(const std::string& npm, std::string& version) {
    std::string out;
    Error error = runNpm(npm, {"npm", "view", "vorlan", "version"},
                         npmViewEnv(kNativeOs, environmentEntries()), NpmRun::kQuiet, out);
    version = lastLine(out);
    return error;
}

Error npmGlobalRoot(const std::string& npm, std::string& root) {
    std::string out;
    if (Error error = runNpm(npm, {"npm", "root", "-g"}, std::nullopt, NpmRun::kQuiet, out)) {
        return "npm root -g: " + error.text();
    }
    root = lastLine(out);
    if (root.empty()) { return "npm root -g named no folder"; }
    return {};
}

}  // namespace vorlan

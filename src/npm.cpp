#include "npm.h"

#include <optional>
#include <vector>

#include "platform.h"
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

}  // namespace

Error npmInstallLatest(const std::string& npm) {
    std::string none;
    return runNpm(npm, {"npm", "install", "-g", "vorlan@latest"},
                  npmInstallEnv(kNativeOs, environmentEntries()), NpmRun::kWatched, none);
}

Error npmLatestVersion(const std::string& npm, std::string& version) {
    return runNpm(npm, {"npm", "view", "vorlan", "version"}, npmViewEnv(kNativeOs, environmentEntries()),
                  NpmRun::kQuiet, version);
}

Error npmGlobalRoot(const std::string& npm, std::string& root) {
    if (Error error = runNpm(npm, {"npm", "root", "-g"}, std::nullopt, NpmRun::kQuiet, root)) {
        return "npm root -g: " + error.text();
    }
    if (root.empty()) { return "npm root -g named no folder"; }
    return {};
}

}  // namespace vorlan

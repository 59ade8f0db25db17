// The settings the program adds to npm's environment for the banner's check and for the update.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "npm_script.h"
#include "sandbox.h"

namespace e2e {
namespace {

// Two settings of npm's that the program adds to npm's environment only where the user has none of their
// own, since npm ranks its environment above every npmrc:
// - fetch-retries=0 and fetch-timeout=3000 for the version check: npm waits 10 s and then 60 s before it
//   gives up on an unreachable registry, and 5 minutes for one that never answers, and the list waits for
//   the banner. In any spelling npm reads; the install keeps npm's defaults.
// - allow-scripts=vorlan for the install: without its install script a POSIX install keeps the Windows
//   program, npm 12 blocks a script that is not allowed and npm 11 warns about it. Not where the user has
//   one in the environment in any spelling (an empty value, which npm ignores, makes way), nor in npm's
//   configuration, which the update asks for once (a question npm cannot answer counts as a setting). The
//   version check needs no script and asks nothing, and Windows needs none.
TEST(Update, NpmSettingsAreAddedOnlyWhereTheUserHasNone) {
    using V = std::vector<std::string>;
    const std::string allowScripts = "npm_config_allow_scripts";
    struct Case {
        std::string label;
        V names;          // the spellings of the setting looked for in npm's environment
        std::string own;  // the user's entry in the environment, or ""
        std::map<std::string, std::string> config;
        std::string view, install;  // what the check and (on POSIX) the install add, when they add it
        bool added;
    } cases[] = {
        {"allow-scripts not set", {allowScripts}, "", {}, "", allowScripts + "=vorlan", true},
        {"allow-scripts set in the environment",
         {allowScripts},
         "NPM_CONFIG_ALLOW_SCRIPTS=other",
         {},
         "",
         "",
         false},
        {"allow-scripts empty in the environment",
         {allowScripts},
         "Npm_Config_Allow_Scripts=",
         {},
         "",
         allowScripts + "=vorlan",
         true},
        {"allow-scripts set in an npmrc",
         {allowScripts},
         "",
         {{"CONFIG_ANSWER", "none-of-them"}},
         "",
         "",
         false},
        {"npm config get fails", {allowScripts}, "", {{"CONFIG_STATUS", "1"}}, "", "", false},
        {"fetch-retries not set",
         {"npm_config_fetch_retries", "npm_config_fetch-retries"},
         "",
         {},
         "npm_config_fetch_retries=0",
         "",
         true},
        {"fetch-retries set with a dash",
         {"npm_config_fetch_retries", "npm_config_fetch-retries"},
         "NPM_CONFIG_FETCH-RETRIES=3",
         {},
         "",
         "",
         false},
        {"fetch-retries set in another letter case",
         {"npm_config_fetch_retries", "npm_config_fetch-retries"},
         "Npm_Config_Fetch_Retries=5",
         {},
         "",
         "",
         false},
        {"fetch-timeout not set",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "",
         {},
         "npm_config_fetch_timeout=3000",
         "",
         true},
        {"fetch-timeout set with a dash",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "NPM_CONFIG_FETCH-TIMEOUT=60000",
         {},
         "",
         "",
         false},
        {"fetch-timeout set in another letter case",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "Npm_Config_Fetch_Timeout=120000",
         {},
         "",
         "",
         false},
        {"fetch-timeout empty",
         {"npm_config_fetch_timeout", "npm_config_fetch-timeout"},
         "npm_config_fetch_timeout=",
         {},
         "npm_config_fetch_timeout=3000",
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto setting = [&](const NpmLog& log) {
            V found;
            for (const std::string& name : c.names) {
                for (const std::string& e : log.entries(name)) { found.push_back(e); }
            }
            return found;
        };
        Sandbox box;
        installNpm(box, {"echo 0.0.7", "echo 0.0.7"});
        V own;
        if (!c.own.empty()) {
            box.env[c.own.substr(0, c.own.find('='))] = c.own.substr(c.own.find('=') + 1);
            own.push_back(c.own);
        }
        for (const auto& [variable, value] : c.config) { box.env[variable] = value; }
        box.env["VORLAN_E2E_MARK"] = "kept";

        expectBanner(runBanner(box), "当前版本: 0.0.7\n最新版本: 0.0.7\n\n", "banner");
        NpmLog view = npmLog(box, "view");
        ASSERT_EQ(view.args, "view vorlan version");
        EXPECT_EQ(setting(view), c.added && !c.view.empty() ? V{c.view} : own);
        EXPECT_EQ(view.entries("VORLAN_E2E_MARK"), V{"VORLAN_E2E_MARK=kept"});
        EXPECT_FALSE(npmLog(box, "config").ran) << "the banner asked for npm's configuration";

        Outcome r = box.run({"update"});
        if (installedCommandRunsHere(box)) { EXPECT_EQ(r.status, 0) << r.err; }
        NpmLog install = npmLog(box, "install");
        ASSERT_EQ(install.args, "install -g vorlan@latest");
        EXPECT_EQ(setting(install), c.added && !c.install.empty() && !box.wine() ? V{c.install} : own);
        EXPECT_EQ(install.entries("VORLAN_E2E_MARK"), V{"VORLAN_E2E_MARK=kept"});
        // Only the user's own allow-scripts, not empty, spares the question.
        const bool ownAllowScripts = c.names[0] == allowScripts && !c.own.empty() && c.own.back() != '=';
        NpmLog config = npmLog(box, "config");
        if (box.wine() || ownAllowScripts) {
            EXPECT_FALSE(config.ran);
        } else {
            // As the global install reads it: a project's .npmrc in the current folder does not count.
            EXPECT_EQ(config.args, "config get allow-scripts -g");
            EXPECT_EQ(config.stdinLine, "") << "npm's stdin must be the null device";
            EXPECT_EQ(config.entries(allowScripts), c.names[0] == allowScripts ? own : V{})
                << "the question changed the answer";
        }
    }
}

}  // namespace
}  // namespace e2e

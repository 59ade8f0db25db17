#include "npm.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorlan {
namespace {

TEST(Npm, InstallAllowsThePackagesScriptOnPosixUnlessTheUserChose) {
    using V = std::vector<std::string>;
    const std::string added = "npm_config_allow_scripts=vorlan";
    struct Case {
        std::string label;
        Os os;
        V inherited;
        std::optional<V> expected;  // nullopt: the child inherits the program's environment
    } cases[] = {
        {"added last, the rest kept in order",
         Os::kPosix,
         {"PATH=/bin", "HOME=/h", "B=2=3"},
         V{"PATH=/bin", "HOME=/h", "B=2=3", added}},
        {"empty environment", Os::kPosix, {}, V{added}},
        {"upper case", Os::kPosix, {"A=1", "NPM_CONFIG_ALLOW_SCRIPTS=other"}, std::nullopt},
        // npm ignores an empty value: the entry makes way for ours.
        {"mixed case, empty value", Os::kPosix, {"Npm_Config_Allow_Scripts=", "A=1"}, V{"A=1", added}},
        {"same spelling", Os::kPosix, {"npm_config_allow_scripts=vorlan,x"}, std::nullopt},
        {"longer names do not count",
         Os::kPosix,
         {"npm_config_allow_scripts_x=1", "xnpm_config_allow_scripts=1", "npm_config_allow=1"},
         V{"npm_config_allow_scripts_x=1", "xnpm_config_allow_scripts=1", "npm_config_allow=1", added}},
        {"the name, not the value",
         Os::kPosix,
         {"X=npm_config_allow_scripts=1"},
         V{"X=npm_config_allow_scripts=1", added}},
        {"windows", Os::kWindows, {"PATH=C:\\npm"}, std::nullopt},
    };
    for (const Case& c : cases) { EXPECT_EQ(npmInstallEnv(c.os, c.inherited), c.expected) << c.label; }
}

TEST(Npm, ASettingCountsAsSetInEverySpellingNpmReads) {
    // npm takes npm_config_* in any letter case and reads each "_" after the prefix as "-".
    struct Case {
        std::string entry;
        bool set;
    } cases[] = {
        {"npm_config_allow_scripts=vorlan", true},
        {"NPM_CONFIG_ALLOW_SCRIPTS=x", true},
        {"npm_config_allow-scripts=x", true},
        {"NPM_CONFIG_ALLOW-SCRIPTS=x", true},
        {"Npm_Config_Allow-Scripts=x", true},
        {"npm_config_allow_scripts=", false},  // empty: npm ignores it
        {"npm-config-allow-scripts=x", false},
        {"npm_config_allowscripts=x", false},
        {"npm_config_allow__scripts=x", false},
        {"npm_config_allow_scripts_x=1", false},
        {"xnpm_config_allow_scripts=1", false},
        {"npm_config_=x", false},
        {"npm_config_allow=x", false},
        {"X=npm_config_allow_scripts=1", false},
    };
    for (const Case& c : cases) {
        for (Os os : {Os::kPosix, Os::kWindows}) {
            EXPECT_EQ(isNpmSettingInEnv(os, {"PATH=/bin", c.entry}, "allow-scripts"), c.set)
                << c.entry << (os == Os::kWindows ? " (windows)" : " (posix)");
        }
    }
    EXPECT_FALSE(isNpmSettingInEnv(Os::kPosix, {}, "fetch-retries"));
    EXPECT_TRUE(isNpmSettingInEnv(Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, "fetch-retries"));
    EXPECT_FALSE(isNpmSettingInEnv(Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, "allow-scripts"));
    // Windows' hidden per-drive entries have a name of their own.
    EXPECT_FALSE(isNpmSettingInEnv(Os::kWindows, {"=npm_config_fetch_retries=1"}, "fetch-retries"));
}

TEST(Npm, TheVersionCheckAsksNpmForNoRetriesUnlessTheUserChose) {
    using V = std::vector<std::string>;
    struct Case {
        std::string label;
        Os os;
        V inherited;
        std::optional<V> expected;  // nullopt: the child inherits the program's environment
    } cases[] = {
        {"added last", Os::kPosix, {"PATH=/bin", "B=2"}, V{"PATH=/bin", "B=2", "npm_config_fetch_retries=0"}},
        {"windows too", Os::kWindows, {"Path=C:\\npm"}, V{"Path=C:\\npm", "npm_config_fetch_retries=0"}},
        {"dashes, upper case", Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, std::nullopt},
        {"mixed case", Os::kWindows, {"Npm_Config_Fetch_Retries=5"}, std::nullopt},
        {"an empty value npm ignores",
         Os::kPosix,
         {"npm_config_fetch_retries=", "A=1"},
         V{"A=1", "npm_config_fetch_retries=0"}},
        {"another setting",
         Os::kPosix,
         {"npm_config_fetch_retry_mintimeout=1"},
         V{"npm_config_fetch_retry_mintimeout=1", "npm_config_fetch_retries=0"}},
    };
    for (const Case& c : cases) { EXPECT_EQ(npmViewEnv(c.os, c.inherited), c.expected) << c.label; }
    // The install keeps npm's defaults for retries, and allows the script through the same rule.
    EXPECT_EQ(npmInstallEnv(Os::kPosix, {"npm_config_allow-scripts=none"}), std::nullopt);
    EXPECT_EQ(npmInstallEnv(Os::kPosix, {"A=1"}), (V{"A=1", "npm_config_allow_scripts=vorlan"}));
}

}  // namespace
}  // namespace vorlan

/*
 * Checks which npm_config_ entries are added to the environment of an npm run, and when an entry
 * the user already has counts as a setting. One table drives the two functions that build an
 * environment, the other the lookup by setting name. The tables agree on spelling: letter case and
 * "_" against "-" make no difference after the prefix, and an empty value counts as unset. The Os
 * is a parameter here too, so Windows cases run on any machine.
 */
#include "npm.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorlan {
namespace {

// The two settings of the version check are decided separately: with retries already set to 3, the
// time limit is still added, and the other way round.
TEST(Npm, EachRunGetsItsSettingOnlyWhereTheUserHasNone) {
    // The install allows the package's script on POSIX, the version check asks for no retries and a time
    // limit on its request; each keeps npm's defaults for the other's settings, and the user's own value of
    // any of them is left alone.
    using V = std::vector<std::string>;
    // When both are added, retries come before the time limit; the lists are compared in order, so
    // swapping them would fail the cases.
    const std::string allowed = "npm_config_allow_scripts=vorlan", noRetries = "npm_config_fetch_retries=0",
                      limit = "npm_config_fetch_timeout=3000";
    enum class Run { kInstall, kView };
    struct Case {
        std::string label;
        Run run;
        Os os;
        V inherited;
        // This differs from an empty list. An install with an empty environment on POSIX yields a
        // list of one entry, while an install on Windows yields nullopt although the user has set
        // nothing, as no entry is needed there.
        std::optional<V> expected;  // nullopt: the child inherits the program's environment
    } cases[] = {
        {"install: added last, the rest kept in order",
         Run::kInstall,
         Os::kPosix,
         {"PATH=/bin", "HOME=/h", "B=2=3"},
         V{"PATH=/bin", "HOME=/h", "B=2=3", allowed}},
        {"install: empty environment", Run::kInstall, Os::kPosix, {}, V{allowed}},
        {"install: upper case",
         Run::kInstall,
         Os::kPosix,
         {"A=1", "NPM_CONFIG_ALLOW_SCRIPTS=other"},
         std::nullopt},
        // npm ignores an empty value: the entry makes way for ours.
        {"install: mixed case, empty value",
         Run::kInstall,
         Os::kPosix,
         {"Npm_Config_Allow_Scripts=", "A=1"},
         V{"A=1", allowed}},
        {"install: same spelling",
         Run::kInstall,
         Os::kPosix,
         {"npm_config_allow_scripts=vorlan,x"},
         std::nullopt},
        {"install: dashes", Run::kInstall, Os::kPosix, {"npm_config_allow-scripts=none"}, std::nullopt},
        {"install: longer names do not count",
         Run::kInstall,
         Os::kPosix,
         {"npm_config_allow_scripts_x=1", "xnpm_config_allow_scripts=1", "npm_config_allow=1"},
         V{"npm_config_allow_scripts_x=1", "xnpm_config_allow_scripts=1", "npm_config_allow=1", allowed}},
        {"install: the name, not the value",
         Run::kInstall,
         Os::kPosix,
         {"X=npm_config_allow_scripts=1"},
         V{"X=npm_config_allow_scripts=1", allowed}},
        {"install: retries left to npm", Run::kInstall, Os::kPosix, {"A=1"}, V{"A=1", allowed}},
        {"install: windows", Run::kInstall, Os::kWindows, {"PATH=C:\\npm"}, std::nullopt},
        {"view: added last",
         Run::kView,
         Os::kPosix,
         {"PATH=/bin", "B=2"},
         V{"PATH=/bin", "B=2", noRetries, limit}},
        {"view: windows too",
         Run::kView,
         Os::kWindows,
         {"Path=C:\\npm"},
         V{"Path=C:\\npm", noRetries, limit}},
        {"view: retries set, dashes, upper case",
         Run::kView,
         Os::kPosix,
         {"NPM_CONFIG_FETCH-RETRIES=3"},
         V{"NPM_CONFIG_FETCH-RETRIES=3", limit}},
        {"view: retries set, mixed case",
         Run::kView,
         Os::kWindows,
         {"Npm_Config_Fetch_Retries=5"},
         V{"Npm_Config_Fetch_Retries=5", limit}},
        {"view: time limit set, dashes, upper case",
         Run::kView,
         Os::kPosix,
         {"NPM_CONFIG_FETCH-TIMEOUT=60000"},
         V{"NPM_CONFIG_FETCH-TIMEOUT=60000", noRetries}},
        {"view: time limit set, mixed case",
         Run::kView,
         Os::kWindows,
         {"Npm_Config_Fetch_Timeout=1"},
         V{"Npm_Config_Fetch_Timeout=1", noRetries}},
        {"view: both set",
         Run::kView,
         Os::kPosix,
         {"npm_config_fetch_timeout=9", "npm_config_fetch-retries=1"},
         std::nullopt},
        {"view: empty values npm ignores",
         Run::kView,
         Os::kPosix,
         {"npm_config_fetch_retries=", "A=1", "NPM_CONFIG_FETCH_TIMEOUT="},
         V{"A=1", noRetries, limit}},
        {"view: other settings",
         Run::kView,
         Os::kPosix,
         {"npm_config_fetch_retry_mintimeout=1", "npm_config_timeout=1"},
         V{"npm_config_fetch_retry_mintimeout=1", "npm_config_timeout=1", noRetries, limit}},
    };
    for (const Case& c : cases) {
        // Comparing optionals checks both at once: whether a list is built at all, and its exact
        // entries and order.
        EXPECT_EQ(c.run == Run::kInstall ? npmInstallEnv(c.os, c.inherited) : npmViewEnv(c.os, c.inherited),
                  c.expected)
            << c.label;
    }
}

// The name asked for is npm's own form, with dashes and without the prefix.
// NPM_CONFIG_ALLOW_SCRIPTS loses its prefix, becomes lower case and then allow-scripts, which
// matches. A double underscore gives allow--scripts, which doesn't, and npm-config- isn't the
// prefix, since its underscores are fixed.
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
        // The answer must be the same on both systems: npm's reading of the name decides here, not
        // how the system compares variable names.
        for (Os os : {Os::kPosix, Os::kWindows}) {
            // PATH stands first so that the search has to go past an entry that doesn't match.
            EXPECT_EQ(isNpmSettingInEnv(os, {"PATH=/bin", c.entry}, "allow-scripts"), c.set)
                << c.entry << (os == Os::kWindows ? " (windows)" : " (posix)");
        }
    }
    // With no entries at all, nothing is set.
    EXPECT_FALSE(isNpmSettingInEnv(Os::kPosix, {}, "fetch-retries"));
    EXPECT_TRUE(isNpmSettingInEnv(Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, "fetch-retries"));
    // An entry counts for its own setting alone; having retries set says nothing about scripts.
    EXPECT_FALSE(isNpmSettingInEnv(Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, "allow-scripts"));
    // Windows' hidden per-drive entries have a name of their own.
    EXPECT_FALSE(isNpmSettingInEnv(Os::kWindows, {"=npm_config_fetch_retries=1"}, "fetch-retries"));
}

}  // namespace
}  // namespace vorlan

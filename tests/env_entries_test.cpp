/*
 * Pins down how NAME=value entries are normalized and matched under POSIX and Windows name rules.
 * normalizeEnv edits the vector in place and returns an error whose empty text means success, so
 * the cases assert that text before they look at the vector. envName and isEnvEntryOf are checked
 * on single entries.
 */
#include "env_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlan {
namespace {

TEST(EnvEntries, LastEntryOfANameWinsAtItsOwnPosition) {
    using V = std::vector<std::string>;
    // POSIX compares names byte for byte: "A=1" gives way to the later "A=4", while "a=3" is
    // another variable and stays.
    V env = {"A=1", "B=2", "a=3", "A=4", "C=5"};
    ASSERT_EQ(normalizeEnv(Os::kPosix, env, "").text(), "");
    EXPECT_EQ(env, (V{"B=2", "a=3", "A=4", "C=5"}));

    // Windows ignores letter case, so "PATH=y" displaces "Path=x". A name may begin with '=' and
    // then runs to the second one, which keeps "=C:" and "=D:" apart.
    env = {"=C:=C:\\src",
           "Path=x",
           "=D:=D:\\",
           "ANTHROPIC_BASE_URL=old",
           "PATH=y",
           "=C:=C:\\new",
           "anthropic_base_url=other",
           "ANTHROPIC_BASE_URL=https://fixed/",
           "SystemRoot=C:\\Windows"};
    // The list already holds SystemRoot, in another letter case than the appended spelling, so the
    // third argument goes unused.
    ASSERT_EQ(normalizeEnv(Os::kWindows, env, "C:\\ignored").text(), "");
    EXPECT_EQ(env, (V{"=D:=D:\\", "PATH=y", "=C:=C:\\new", "ANTHROPIC_BASE_URL=https://fixed/",
                      "SystemRoot=C:\\Windows"}));
}

TEST(EnvEntries, SystemRootAppendedOnWindowsOnly) {
    using V = std::vector<std::string>;
    V env = {"A=1"};
    ASSERT_EQ(normalizeEnv(Os::kWindows, env, "C:\\Windows").text(), "");
    EXPECT_EQ(env, (V{"A=1", "SYSTEMROOT=C:\\Windows"}));
    env = {"A=1"};
    ASSERT_EQ(normalizeEnv(Os::kPosix, env, "C:\\Windows").text(), "");
    EXPECT_EQ(env, (V{"A=1"}));
    EXPECT_EQ(envName(Os::kWindows, "=C:=C:\\x"), "=C:");
    EXPECT_EQ(envName(Os::kPosix, "=C:=C:\\x"), "");
    EXPECT_EQ(envName(Os::kWindows, "NOEQUALS"), "NOEQUALS");
}

TEST(EnvEntries, AnEntrySetsAVariableOfItsNameAsTheSystemComparesNames) {
    struct Case {
        const char* entry;
        bool posix, windows;
    };
    // An entry needs its '=' to count; the value may be empty or hold another '='. The bytes C4 B0
    // are U+0130, a dotted capital I, which must not match a plain I.
    const Case cases[] = {
        {"ANTHROPIC_API_KEY=a", true, true},
        {"ANTHROPIC_API_KEY=", true, true},
        {"Anthropic_Api_Key=leaked", false, true},
        {"anthropic_api_key=a=b", false, true},
        {"ANTHROPIC_API_KEY", false, false},
        {"anthropic_api_key", false, false},
        {"ANTHROPIC_API_KEYX=a", false, false},
        {"anthropic_api_ke=a", false, false},
        {"XANTHROPIC_API_KEY=a", false, false},
        {"ANTHROPIC_API_KEY =a", false, false},
        {"=ANTHROPIC_API_KEY=a", false, false},
        {"ANTHROP\xC4\xB0"
         "C_API_KEY=a",
         false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isEnvEntryOf(Os::kPosix, c.entry, "ANTHROPIC_API_KEY"), c.posix) << c.entry;
        EXPECT_EQ(isEnvEntryOf(Os::kWindows, c.entry, "ANTHROPIC_API_KEY"), c.windows) << c.entry;
    }
}

TEST(EnvEntries, AnEntryWithANulCannotBeHandedOver) {
    // The length 27 keeps both NULs in the string; without it, construction would stop at the
    // first.
    std::vector<std::string> env = {"A=1", std::string("ANTHROPIC_AUTH_TOKEN=\xFF\xFEk\0e\0y", 27)};
    EXPECT_EQ(normalizeEnv(Os::kPosix, env, "").text(), "environment variable contains NUL");
}

}  // namespace
}  // namespace vorlan

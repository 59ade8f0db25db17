/*
 * Pins down the environment list handed to a launched child, written as NAME=value strings. The
 * first test covers removal by name, the next the whole list built for claude, and the last which
 * key bytes Windows accepts. The target system is passed in as an Os value, so both sets of rules
 * are exercised whatever machine runs the tests. Expected lists are compared whole, so the order
 * of entries counts as well as their content.
 */
#include "launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorlan {
namespace {

TEST(Launcher, RemoveEnvDropsEveryEntryOfTheNameAsTheSystemComparesNames) {
    using V = std::vector<std::string>;
    // The entry without "=" stays on both systems: it has no name and value to match. The one
    // ending in KEYX shows that a name must match in full, not as a prefix. Of the eight entries,
    // POSIX loses the three spelled exactly so, and Windows also the two in other letter case.
    const V env = {"ANTHROPIC_API_KEY=a",  "PATH=/bin",         "ANTHROPIC_API_KEY=",  "anthropic_api_key=b",
                   "ANTHROPIC_API_KEYX=c", "ANTHROPIC_API_KEY", "Anthropic_Api_Key=d", "ANTHROPIC_API_KEY=e"};
    EXPECT_EQ(removeEnv(Os::kPosix, env, "ANTHROPIC_API_KEY"),
              (V{"PATH=/bin", "anthropic_api_key=b", "ANTHROPIC_API_KEYX=c", "ANTHROPIC_API_KEY",
                 "Anthropic_Api_Key=d"}));
    EXPECT_EQ(removeEnv(Os::kWindows, env, "ANTHROPIC_API_KEY"),
              (V{"PATH=/bin", "ANTHROPIC_API_KEYX=c", "ANTHROPIC_API_KEY"}));
    EXPECT_TRUE(removeEnv(Os::kWindows, {}, "X").empty());
}

TEST(Launcher, ForClaudeTheFixedEntriesWinTheApiKeyGoesAndWindowsGetsItsSystemRoot) {
    using V = std::vector<std::string>;
    const std::string url = "ANTHROPIC_BASE_URL=https://fixed/", token = "ANTHROPIC_AUTH_TOKEN=sk-1";
    const std::string bedrock = "CLAUDE_CODE_USE_BEDROCK=0", telemetry = "CLAUDE_CODE_DISABLE_TELEMETRY=1";
    // On POSIX three of these eight go: the exact API key, the user's token and the Bedrock switch
    // set to 1. Windows also drops the lower-case key and the mixed-case base URL, leaving PATH,
    // ANTHROPIC_API_KEYS and HOME.
    const V inherited = {"PATH=/bin",
                         "ANTHROPIC_API_KEY=old",
                         "ANTHROPIC_AUTH_TOKEN=user",
                         "anthropic_api_key=x",
                         "ANTHROPIC_API_KEYS=y",
                         "Anthropic_Base_Url=z",
                         "HOME=/h",
                         "CLAUDE_CODE_USE_BEDROCK=1"};
    struct Case {
        const char* label;
        Os os;
        V inherited;
        std::string key, systemRoot;
        V expected;  // empty: refused
    };
    // Inherited entries come first in their old order, then the four fixed ones, then SYSTEMROOT
    // if it is added. Strings holding a NUL are built with an explicit length of 5, since a plain
    // literal would end at the NUL.
    const Case cases[] = {
        {"posix: names compare by bytes, no SYSTEMROOT",
         Os::kPosix,
         inherited,
         "sk-1",
         "C:\\Windows",
         {"PATH=/bin", "anthropic_api_key=x", "ANTHROPIC_API_KEYS=y", "Anthropic_Base_Url=z", "HOME=/h", url,
          token, bedrock, telemetry}},
        {"windows: names compare without case, the API key in any case removed, SYSTEMROOT appended",
         Os::kWindows,
         inherited,
         "sk-1",
         "C:\\Windows",
         {"PATH=/bin", "ANTHROPIC_API_KEYS=y", "HOME=/h", url, token, bedrock, telemetry,
          "SYSTEMROOT=C:\\Windows"}},
        {"windows: an inherited SystemRoot stays",
         Os::kWindows,
         {"SystemRoot=D:\\Win", "PATH=C:\\bin"},
         "sk-1",
         "C:\\Windows",
         {"SystemRoot=D:\\Win", "PATH=C:\\bin", url, token, bedrock, telemetry}},
        {"posix: nothing inherited", Os::kPosix, {}, "sk-1", "", {url, token, bedrock, telemetry}},
        {"posix: NUL in an inherited entry", Os::kPosix, {std::string("A=b\0c", 5)}, "sk-1", "", {}},
        {"windows: NUL in the key", Os::kWindows, {}, std::string("sk\0-1", 5), "C:\\Windows", {}},
    };
    for (const Case& c : cases) {
        V env;
        Error error = claudeEnvironment(c.os, c.inherited, c.key, "https://fixed/", c.systemRoot, env);
        // An empty list can stand for refusal because a successful result holds at least the four
        // fixed entries, even with nothing inherited.
        if (c.expected.empty()) {
            EXPECT_EQ(error.text(), "environment variable contains NUL") << c.label;
            continue;
        }
        EXPECT_EQ(error.text(), "") << c.label;
        EXPECT_EQ(env, c.expected) << c.label;
    }
}

TEST(Launcher, OnWindowsAKeyOfBytesThatAreNoUtf8IsRefusedNotChanged) {
    struct Case {
        Os os;
        std::string key;
        bool refused;
    } cases[] = {
        {Os::kWindows, "sk-\xB9\xFA", true},  // GBK
        {Os::kPosix, "sk-\xB9\xFA", false},   // the bytes as they are
        {Os::kWindows, "sk-\xE4\xB8", true},  // a character cut short
        {Os::kWindows, "sk-\xC0\xAF", true},  // overlong
        {Os::kWindows, "sk-\xE4\xB8\xAD", false},
        {Os::kWindows, "sk-\xED\xA0\x80", false},  // a surrogate's bytes go back to it unchanged
    };
    for (const Case& c : cases) {
        std::vector<std::string> env;
        Error error = claudeEnvironment(c.os, {}, c.key, "https://fixed/", "C:\\Windows", env);
        // The key is printed with its odd bytes escaped, so a failure stays readable.
        SCOPED_TRACE(testing::PrintToString(c.key));
        if (c.refused) {
            EXPECT_EQ(error.text(), "the key file is not UTF-8 text; Windows would give claude another key");
            continue;
        }
        EXPECT_EQ(error.text(), "");
        // An accepted key must appear byte for byte, which is why POSIX passes B9 FA through.
        EXPECT_NE(std::find(env.begin(), env.end(), "ANTHROPIC_AUTH_TOKEN=" + c.key), env.end());
    }
}

}  // namespace
}  // namespace vorlan

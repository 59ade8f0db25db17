#include "launcher.h"

#include <gtest/gtest.h>

namespace vorlan {
namespace {

TEST(RemoveEnv, DropsEveryEntryOfTheExactNameOnly) {
    std::vector<std::string> env = {
        "ANTHROPIC_API_KEY=a",  "PATH=/bin",         "ANTHROPIC_API_KEY=", "anthropic_api_key=b",
        "ANTHROPIC_API_KEYX=c", "ANTHROPIC_API_KEY", "ANTHROPIC_API_KEY=d"};
    std::vector<std::string> expected = {"PATH=/bin", "anthropic_api_key=b", "ANTHROPIC_API_KEYX=c",
                                         "ANTHROPIC_API_KEY"};
    EXPECT_EQ(removeEnv(env, "ANTHROPIC_API_KEY"), expected);
    EXPECT_TRUE(removeEnv({}, "X").empty());
}

}  // namespace
}  // namespace vorlan

#include "key_store.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace vorlan {
namespace {

// Only the check makes a GroupName, so an unchecked text cannot be handed to keyFile or readKey.
static_assert(!std::is_constructible_v<GroupName, std::string>);
static_assert(!std::is_constructible_v<GroupName, std::string_view>);
static_assert(!std::is_constructible_v<GroupName, const char*>);

TEST(GroupNameCheck, KeepsTheTextOfValidNamesOnly) {
    for (const char* name : {"work", "", "中文", "a.b"}) {
        std::optional<GroupName> checked = checkGroupName(name);
        ASSERT_TRUE(checked.has_value()) << name;
        EXPECT_EQ(checked->text(), name);
    }
    for (const char* name : {"../work", "a/b", "/etc/passwd"}) {
        EXPECT_FALSE(checkGroupName(name).has_value()) << name;
        EXPECT_FALSE(checkNewGroupName(name).has_value()) << name;
    }
    // A control character keeps a new group from taking the name, but a group that has it stays usable.
    EXPECT_FALSE(checkNewGroupName("a\x1b]0;x\ab").has_value());
    EXPECT_EQ(checkNewGroupName("中文")->text(), "中文");
}

}  // namespace
}  // namespace vorlan

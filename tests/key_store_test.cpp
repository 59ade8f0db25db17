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

TEST(KeyStore, TheGroupNameCheckKeepsTheTextOfValidNamesOnly) {
    for (const char* name : {"work", "", "中文", "a.b"}) {
        std::optional<GroupName> checked = checkGroupName(name);
        ASSERT_TRUE(checked.has_value()) << name;
        EXPECT_EQ(checked->text(), name);
    }
    std::optional<GroupName> fresh;
    for (const char* name : {"../work", "a/b", "/etc/passwd"}) {
        EXPECT_FALSE(checkGroupName(name).has_value()) << name;
        EXPECT_EQ(checkNewGroupName(name, fresh), NameRefusal::kInvalid) << name;
        EXPECT_FALSE(fresh.has_value()) << name;
    }
    // A control character keeps a new group from taking the name, but a group that has it stays usable.
    EXPECT_EQ(checkNewGroupName("a\x1b]0;x\ab", fresh), NameRefusal::kInvalid);
    EXPECT_FALSE(fresh.has_value());
    ASSERT_EQ(checkNewGroupName("中文", fresh), NameRefusal::kNone);
    EXPECT_EQ(fresh->text(), "中文");
    // A command word names a group that can be launched, but no new one, and the refusal says so.
    EXPECT_EQ(checkGroupName("list")->text(), "list");
    EXPECT_EQ(checkNewGroupName("list", fresh), NameRefusal::kCommandWord);
    EXPECT_FALSE(fresh.has_value());
}

}  // namespace
}  // namespace vorlan

// This process on Windows, under wine in the tests: what it hands a child as SYSTEMROOT. wine gives every
// process it starts a SystemRoot, so only the process itself can take its own away.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "process.h"

namespace vorlan {
namespace {

std::string systemFolder() {
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    std::string text;
    for (UINT i = 0; i < n; ++i) { text += static_cast<char>(folder[i]); }  // ASCII under wine
    return text;
}

TEST(ProcessWindows, SystemRootIsTheOwnVariableElseTheSystemsWindowsFolder) {
    std::optional<std::string> own = getEnv("SYSTEMROOT");
    ASSERT_TRUE(SetEnvironmentVariableW(L"SystemRoot", L"D:\\elsewhere"));
    EXPECT_EQ(systemRoot(), "D:\\elsewhere");
    ASSERT_TRUE(SetEnvironmentVariableW(L"SystemRoot", nullptr));
    ASSERT_FALSE(getEnv("SYSTEMROOT"));
    const std::string folder = systemFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(systemRoot(), folder);
    if (own) { SetEnvironmentVariableA("SystemRoot", own->c_str()); }
}

}  // namespace
}  // namespace vorlan

#include "windows_link.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan {
namespace {

TEST(WindowsLink, ALinkListedButNotFoundWhenFollowedLeadsNowhere) {
    constexpr std::uint32_t kDirectory = 0x10, kArchive = 0x20, kAccessDenied = 5, kSharingViolation = 32;
    struct Case {
        std::string label;
        WindowsPathReport report;
        bool dangling;
    } cases[] = {
        {"a link to a missing file", {true, kWindowsReparsePoint | kArchive, kWindowsFileNotFound}, true},
        {"a link into a missing folder", {true, kWindowsReparsePoint, kWindowsPathNotFound}, true},
        {"a junction to a missing folder",
         {true, kWindowsReparsePoint | kDirectory, kWindowsFileNotFound},
         true},
        {"a loop of links", {true, kWindowsReparsePoint, kWindowsCannotResolveName}, true},
        // The link leads somewhere that refuses the open: not this rule's to decide.
        {"a link to a file that refuses", {true, kWindowsReparsePoint, kAccessDenied}, false},
        {"a link to a file held open", {true, kWindowsReparsePoint, kSharingViolation}, false},
        // A plain file a rename put there after the open failed.
        {"a plain file", {true, kArchive, kWindowsFileNotFound}, false},
        {"a plain folder", {true, kDirectory, kWindowsPathNotFound}, false},
        // Nothing there: a new key file.
        {"nothing listed", {false, 0, kWindowsFileNotFound}, false},
        {"nothing listed, attributes left over", {false, kWindowsReparsePoint, kWindowsFileNotFound}, false},
    };
    for (const Case& c : cases) { EXPECT_EQ(isDanglingWindowsLink(c.report), c.dangling) << c.label; }
}

}  // namespace
}  // namespace vorlan

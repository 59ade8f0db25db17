/*
 * Checks which failed opens must be refused because the path itself is a link, using hand-made
 * reports so that no real links, drives or shares are needed.
 */
#include "windows_link.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan {
namespace {

TEST(WindowsLink, ALinkListedThatCannotBeOpenedFollowedIsRefused) {
    // Error codes and attribute bits spelled out here only feed the table; the remaining names
    // come from the header.
    constexpr std::uint32_t kDirectory = 0x10, kArchive = 0x20, kAccessDenied = 5, kSharingViolation = 32,
                            kNotReady = 21, kBadNetPath = 53, kBadNetName = 67, kCannotAccessFile = 1920;
    struct Case {
        std::string label;
        // Each report gives, in order, whether the path was listed, its attribute bits and the
        // error from the failed open.
        WindowsPathReport report;
        bool refused;
    } cases[] = {
        {"a link to a missing file", {true, kWindowsReparsePoint | kArchive, kWindowsFileNotFound}, true},
        {"a link into a missing folder", {true, kWindowsReparsePoint, kWindowsPathNotFound}, true},
        {"a junction to a missing folder",
         {true, kWindowsReparsePoint | kDirectory, kWindowsFileNotFound},
         true},
        {"a loop of links", {true, kWindowsReparsePoint, kWindowsCannotResolveName}, true},
        // The link leads somewhere that refuses the open: writing at its own path would replace the link.
        {"a link to a file that refuses", {true, kWindowsReparsePoint, kAccessDenied}, true},
        {"a link to a file held open", {true, kWindowsReparsePoint, kSharingViolation}, true},
        {"a link to a drive not ready", {true, kWindowsReparsePoint, kNotReady}, true},
        {"a link to a missing server", {true, kWindowsReparsePoint, kBadNetPath}, true},
        {"a link to a missing share", {true, kWindowsReparsePoint | kDirectory, kBadNetName}, true},
        {"a link the system cannot access", {true, kWindowsReparsePoint, kCannotAccessFile}, true},
        // A plain file a rename put there after the open failed.
        {"a plain file", {true, kArchive, kWindowsFileNotFound}, false},
        {"a plain folder", {true, kDirectory, kWindowsPathNotFound}, false},
        // Nothing there: a new key file.
        {"nothing listed", {false, 0, kWindowsFileNotFound}, false},
        {"nothing listed, attributes left over", {false, kWindowsReparsePoint, kWindowsFileNotFound}, false},
        {"a plain file held open", {true, kArchive, kSharingViolation}, false},
    };
    // Across these rows the listing and the reparse bit decide together, whatever the error.
    // Sharing violation 32 is refused with the reparse bit set but not for a plain file with only
    // 0x20. Attributes count for nothing when the path was not listed, so a leftover reparse bit
    // does not block a new file.
    for (const Case& c : cases) { EXPECT_EQ(isWindowsLinkThatFailedToOpen(c.report), c.refused) << c.label; }
}

}  // namespace
}  // namespace vorlan

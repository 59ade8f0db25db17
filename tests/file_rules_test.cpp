/*
 * Checks the message for an oversized read and the search for a free temporary name beside a
 * target. makeTemporaryBeside takes its clock and its file maker as callbacks, so Folder can play
 * a directory in memory with a clock that moves one step per reading. The caller's count is passed
 * by reference and carries over from one search to the next, which the cases follow try by try.
 */
#include "file_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths.h"

namespace vorlan {
namespace {

TEST(FileRules, AReadPastItsLimitNamesThePathAndTheLimit) {
    EXPECT_EQ(tooLargeToRead("/home/me/.vorlan/work.key", 65536).text(),
              "read /home/me/.vorlan/work.key: larger than 65536 bytes");
    EXPECT_EQ(tooLargeToRead("C:\\Users\\me\\.vorlan\\work.key", 0).text(),
              "read C:\\Users\\me\\.vorlan\\work.key: larger than 0 bytes");
}

// A stand-in folder: the names its entries already hold are taken, and a try may fail outright.
struct Folder {
    std::vector<std::string> taken{};
    std::size_t failAtTry = 0;  // 0: no try fails but by a taken name
    std::vector<std::string> tried{};
    unsigned long long clock = 1700000000;

    TempTry make(const std::string& name) {
        // Recorded before any outcome is decided, so tried.size() is the number of the current
        // try, counted from 1. That is why a failAtTry of 0 never matches.
        tried.push_back(name);
        if (tried.size() == failAtTry) { return TempTry::kFailed; }
        for (const std::string& entry : taken) {
            if (entry == name) { return TempTry::kNameTaken; }
        }
        // A made name counts as taken from now on, so a later search that came up with it again
        // would be turned away.
        taken.push_back(name);
        return TempTry::kMade;
    }
    std::string makeBeside(Os os, const std::string& target, unsigned& count) {
        // The clock hands out its value and then advances, so the times the cases expect hold only
        // if it is read once per try.
        return makeTemporaryBeside(
            os, target, 4242, count, [this] { return clock++; },
            [this](const std::string& name) { return make(name); });
    }
};

TEST(FileRules, ATemporaryFileIsMadeUnderTheFirstNameNotTaken) {
    for (Os os : {Os::kPosix, Os::kWindows}) {
        SCOPED_TRACE(os == Os::kWindows ? "Windows" : "POSIX");
        const std::string target =
            os == Os::kWindows ? "C:\\Users\\me\\.vorlan\\work.key" : "/home/me/.vorlan/work.key";
        // Leftovers under the names the next two tries give.
        Folder folder{.taken = {temporaryFileBeside(os, target, 4242, 8, 1700000000),
                                temporaryFileBeside(os, target, 4242, 9, 1700000001)}};
        // The count is raised before it is used: from 7, the tries carry 8, 9 and 10 with clock
        // readings ending in 00, 01 and 02. The first two are taken, so the third is made.
        unsigned count = 7;
        const std::string made = folder.makeBeside(os, target, count);
        EXPECT_EQ(made, temporaryFileBeside(os, target, 4242, 10, 1700000002));
        EXPECT_EQ(folder.tried.size(), 3u);
        EXPECT_EQ(count, 10u);  // the next write goes on from there
        // The temporary file must share the target's directory, whichever separator the system
        // uses.
        EXPECT_EQ(parentDir(os, made), parentDir(os, target));

        // The next write takes the next count, and the clock as it reads then.
        const std::string next = folder.makeBeside(os, target, count);
        EXPECT_EQ(next, temporaryFileBeside(os, target, 4242, 11, 1700000003));
        EXPECT_NE(next, made);
    }
}

TEST(FileRules, TheTriesStopAtAFailureOtherThanATakenName) {
    for (Os os : {Os::kPosix, Os::kWindows}) {
        SCOPED_TRACE(os == Os::kWindows ? "Windows" : "POSIX");
        const std::string target = os == Os::kWindows ? "C:\\keys\\work.key" : "/keys/work.key";
        // The first try meets a taken name and goes on; the second fails outright. A third would
        // succeed in this folder, so the empty result and two recorded tries show that the search
        // gave up there.
        Folder folder{.taken = {temporaryFileBeside(os, target, 4242, 1, 1700000000)}, .failAtTry = 2};
        unsigned count = 0;
        EXPECT_EQ(folder.makeBeside(os, target, count), "");
        EXPECT_EQ(folder.tried.size(), 2u);
    }
}

TEST(FileRules, AFolderWhereEveryNameIsTakenEndsTheTries) {
    for (Os os : {Os::kPosix, Os::kWindows}) {
        SCOPED_TRACE(os == Os::kWindows ? "Windows" : "POSIX");
        unsigned count = 0;
        std::size_t tries = 0;
        // This maker refuses every name and the clock stands still, so only the search's own limit
        // of 100 tries can end it. The count still moves once per try, from 0 to 100.
        const std::string made = makeTemporaryBeside(
            os, "work.key", 1, count, [] { return 0ULL; },
            [&](const std::string&) {
                ++tries;
                return TempTry::kNameTaken;
            });
        EXPECT_EQ(made, "");
        EXPECT_EQ(tries, 100u);
        EXPECT_EQ(count, 100u);
    }
}

}  // namespace
}  // namespace vorlan

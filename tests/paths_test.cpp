#include "paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorlan {
namespace {

TEST(Paths, JoinAndCleanByEachPlatformsRules) {
    struct Case {
        Os os;
        std::vector<std::string> parts;
        std::string joined;
    } cases[] = {
        {Os::kWindows, {"C:\\Users\\me", ".vorlan", "work.key"}, "C:\\Users\\me\\.vorlan\\work.key"},
        {Os::kWindows, {"C:/Users/me/", ".vorlan"}, "C:\\Users\\me\\.vorlan"},
        {Os::kWindows, {"", ".vorlan"}, ".vorlan"},  // no home: relative to the working directory
        {Os::kWindows, {"C:\\Users\\me", ".vorlan", "..\\..\\x.key"}, "C:\\Users\\x.key"},
        {Os::kWindows, {"C:\\a\\.\\b\\\\c\\"}, "C:\\a\\b\\c"},
        {Os::kWindows, {"C:\\", "..", "x"}, "C:\\x"},
        {Os::kWindows, {"C:", "x"}, "C:x"},
        {Os::kWindows, {"\\\\server\\share\\home", ".vorlan"}, "\\\\server\\share\\home\\.vorlan"},
        {Os::kWindows,
         {"\\\\server\\share"},
         "\\\\server\\share"},  // a bare share keeps its name (no "." added)
        {Os::kWindows,
         {".\\C:\\x"},
         ".\\C:\\x"},  // still relative: the "." keeps "C:" from becoming the drive
        {Os::kWindows, {"a", "..", "C:x"}, ".\\C:x"},
        {Os::kWindows, {"..", "a"}, "..\\a"},
        {Os::kPosix, {"/home/me", ".vorlan", "work.key"}, "/home/me/.vorlan/work.key"},
        {Os::kPosix, {"/home/me/", "/.vorlan/"}, "/home/me/.vorlan"},
        {Os::kPosix, {"", ".vorlan"}, ".vorlan"},
        {Os::kPosix, {"/", "..", "etc"}, "/etc"},
        {Os::kPosix, {"a\\b", "c"}, "a\\b/c"},  // a backslash is an ordinary character here
        {Os::kPosix, {"a", ".."}, "."},
        {Os::kPosix, {"", ""}, ""},
    };
    for (const Case& c : cases) { EXPECT_EQ(joinPath(c.os, c.parts), c.joined) << c.joined; }
}

TEST(Paths, AbsoluteOnlyWhenRooted) {
    struct Case {
        Os os;
        const char* path;
        bool absolute;
    } cases[] = {
        {Os::kWindows, "C:\\x", true}, {Os::kWindows, "\\\\server\\share\\x", true},
        {Os::kWindows, "C:x", false},  {Os::kWindows, "\\x", false},
        {Os::kWindows, ".\\x", false}, {Os::kPosix, "/x", true},
        {Os::kPosix, "x/y", false},
    };
    for (const Case& c : cases) { EXPECT_EQ(isAbsolutePath(c.os, c.path), c.absolute) << c.path; }
}

TEST(Paths, TheTemporaryFileOfAWriteIsInTheTargetsOwnDirectory) {
    // The rename that puts the new content in place stays within one directory, and so on one file system.
    // `temporary` is the file of process 42's seventh try at second 1700000000.
    struct Case {
        Os os;
        std::string target, parent, temporary;
    } cases[] = {
        {Os::kPosix, "/home/me/.vorlan/work.key", "/home/me/.vorlan",
         "/home/me/.vorlan/.vorlan-42-7-1700000000.tmp"},
        {Os::kPosix, "/x.key", "/", "/.vorlan-42-7-1700000000.tmp"},
        {Os::kPosix, "//x.key", "/", "/.vorlan-42-7-1700000000.tmp"},
        {Os::kPosix, "work.key", ".", ".vorlan-42-7-1700000000.tmp"},
        {Os::kPosix, "a\\b.key", ".", ".vorlan-42-7-1700000000.tmp"},  // a backslash is no separator here
        {Os::kPosix, "/d/" + std::string(250, 'g') + ".key", "/d", "/d/.vorlan-42-7-1700000000.tmp"},
        {Os::kWindows, "C:\\Users\\me\\.vorlan\\work.key", "C:\\Users\\me\\.vorlan",
         "C:\\Users\\me\\.vorlan\\.vorlan-42-7-1700000000.tmp"},
        {Os::kWindows, "C:/Users/me/.vorlan/work.key", "C:/Users/me/.vorlan",
         "C:\\Users\\me\\.vorlan\\.vorlan-42-7-1700000000.tmp"},
        {Os::kWindows, "C:\\x.key", "C:\\", "C:\\.vorlan-42-7-1700000000.tmp"},
        {Os::kWindows, "C:x.key", "C:", "C:.vorlan-42-7-1700000000.tmp"},  // the drive's current directory
        {Os::kWindows, "\\x.key", "\\", "\\.vorlan-42-7-1700000000.tmp"},
        {Os::kWindows, "\\\\server\\share\\x.key", "\\\\server\\share\\",
         "\\\\server\\share\\.vorlan-42-7-1700000000.tmp"},
        {Os::kWindows, "work.key", ".", ".vorlan-42-7-1700000000.tmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parentDir(c.os, c.target), c.parent) << c.target;
        EXPECT_EQ(temporaryFileBeside(c.os, c.target, 42, 7, 1700000000), c.temporary) << c.target;
    }
    // Runs that differ in any of the three numbers never pick the same name.
    const unsigned long long tries[][3] = {{1, 23, 4}, {12, 3, 4}, {1, 2, 34}, {12, 34, 0}};
    std::set<std::string> names;
    for (const auto& t : tries) {
        names.insert(temporaryFileBeside(Os::kPosix, "/d/k.key", t[0], t[1], t[2]));
    }
    EXPECT_EQ(names.size(), 4u);
}

// Only the names a write gives are taken for a leftover of one: whatever else a user keeps beside the keys
// is never removed.
TEST(Paths, ATemporaryFilesProcessIsReadFromItsNameAlone) {
    for (Os os : {Os::kPosix, Os::kWindows}) {
        const std::string made = temporaryFileBeside(os, "work.key", 4242, 7, 1700000000);
        EXPECT_EQ(temporaryFileProcess(made.substr(made.find(".vorlan-"))), 4242u);
    }
    struct Case {
        std::string name;
        std::optional<unsigned long long> process;
    } cases[] = {
        {".vorlan-1-2-3.tmp", 1},
        {".vorlan-0-0-0.tmp", 0},
        {".vorlan-18446744073709551615-1-1.tmp", 18446744073709551615ULL},
        {".vorlan-18446744073709551616-1-1.tmp", std::nullopt},  // no number a write gives
        {".vorlan-1-2.tmp", std::nullopt},
        {".vorlan-1-2-3-4.tmp", std::nullopt},
        {".vorlan-1-2-3.tmp.bak", std::nullopt},
        {".vorlan-1-2-3.TMP", std::nullopt},
        {".vorlan-x-2-3.tmp", std::nullopt},
        {".vorlan--2-3.tmp", std::nullopt},
        {".vorlan-1-2-.tmp", std::nullopt},
        {".vorlan-+1-2-3.tmp", std::nullopt},
        {".vorlan- 1-2-3.tmp", std::nullopt},
        {"vorlan-1-2-3.tmp", std::nullopt},
        {"a.vorlan-1-2-3.tmp", std::nullopt},
        {".vorlan-1-2-3.key", std::nullopt},
        {".vorlan-.tmp", std::nullopt},
        {".vorlan.tmp", std::nullopt},
        {"notes.tmp", std::nullopt},
        {"work.key", std::nullopt},
    };
    for (const Case& c : cases) { EXPECT_EQ(temporaryFileProcess(c.name), c.process) << c.name; }
}

}  // namespace
}  // namespace vorlan

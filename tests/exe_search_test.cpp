/*
 * Checks how a program name is turned into a path: splitting the search path, normalising the
 * extension list, and the search itself under Windows and POSIX rules. The search asks a SearchFs
 * about files, and FakeFs answers from in-memory sets, so the rules of both platforms are tested
 * without real files. Each table row gives the inputs with the expected path and error text, one
 * of which is empty.
 */
#include "exe_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorlan {
namespace {

TEST(ExeSearch, SplitsLikeEachPlatform) {
    using V = std::vector<std::string>;
    // Quotes shield the semicolon inside them and are dropped from the result; the empty entry
    // between two semicolons is kept, and the search has to deal with it.
    EXPECT_EQ(splitSearchPath(Os::kWindows, "C:\\a;\"C:\\b;c\";;D:\\d"),
              (V{"C:\\a", "C:\\b;c", "", "D:\\d"}));
    EXPECT_EQ(splitSearchPath(Os::kPosix, "/a::/b:"), (V{"/a", "", "/b", ""}));
    // An empty string gives no entries at all, not one empty entry, which on POSIX would mean the
    // current directory.
    EXPECT_TRUE(splitSearchPath(Os::kPosix, "").empty());
    EXPECT_EQ(parsePathExt(std::nullopt), (V{".com", ".exe", ".bat", ".cmd"}));
    EXPECT_EQ(parsePathExt(std::string("")), (V{".com", ".exe", ".bat", ".cmd"}));
    // Blank items vanish, a missing dot is added and letters become lower case, with the order
    // kept.
    EXPECT_EQ(parsePathExt(std::string(";.EXE;;cmd;.Ps1;")), (V{".exe", ".cmd", ".ps1"}));
}

// A fake file system: the set of runnable files, and pairs of names that are one file.
struct FakeFs {
    std::set<std::string> files;
    // Looked up in one direction only, so a pair must be stored in the order the search passes the
    // names.
    std::set<std::pair<std::string, std::string>> same{};
    // The lambdas hold this, so the FakeFs must outlive the SearchFs. Names compare exactly, case
    // included.
    SearchFs fs() const {
        return {
            [this](const std::string& p) { return files.count(p) > 0; },
            [this](const std::string& a, const std::string& b) { return a == b || same.count({a, b}) > 0; }};
    }
};

TEST(ExeSearch, WindowsRules) {
    const std::string notFound = "exec: \"claude\": executable file not found in %PATH%";
    const std::string relative =
        "exec: \"claude\": cannot run executable found relative to current directory";
    struct Case {
        const char* what;
        std::set<std::string> files;
        std::optional<std::string> path, pathext;
        // When true, a match in the current directory ends the search with an error even if PATH
        // has another, unless same says the two are one file; then the PATH spelling is returned.
        bool currentDir;
        std::string found, error;
        std::set<std::pair<std::string, std::string>> same = {};
    } cases[] = {
        {"exe before cmd in one directory",
         {"C:\\bin\\claude.cmd", "C:\\bin\\claude.exe", "C:\\bin\\claude"},
         "C:\\bin",
         std::nullopt,
         false,
         "C:\\bin\\claude.exe",
         ""},
        {"the bare name is never tried", {"C:\\bin\\claude"}, "C:\\bin", std::nullopt, false, "", notFound},
        {"directories in order",
         {"C:\\b\\claude.cmd", "C:\\c\\claude.exe"},
         "C:\\a;C:\\b;C:\\c",
         std::nullopt,
         false,
         "C:\\b\\claude.cmd",
         ""},
        {"PATHEXT order decides",
         {"C:\\b\\claude.exe", "C:\\b\\claude.cmd"},
         "C:\\b",
         ".CMD;.EXE",
         false,
         "C:\\b\\claude.cmd",
         ""},
        {"an extension outside PATHEXT", {"C:\\b\\claude.ps1"}, "C:\\b", std::nullopt, false, "", notFound},
        {"quoted entry with a semicolon",
         {"C:\\x;y\\claude.exe"},
         "\"C:\\x;y\"",
         std::nullopt,
         false,
         "C:\\x;y\\claude.exe",
         ""},
        {"empty entries skipped", {"claude.exe"}, ";;", std::nullopt, false, "", notFound},
        {"no PATH", {"C:\\b\\claude.exe"}, std::nullopt, std::nullopt, false, "", notFound},
        {"relative entry refused", {"tools\\claude.exe"}, "tools", std::nullopt, false, "", relative},
        {"current directory refused",
         {"claude.exe", "C:\\b\\claude.exe"},
         "C:\\b",
         std::nullopt,
         true,
         "",
         relative},
        {"current directory alone refused", {"claude.exe"}, "C:\\b", std::nullopt, true, "", relative},
        {"current directory is the PATH match",
         {"claude.exe", "C:\\b\\claude.exe"},
         "C:\\b",
         std::nullopt,
         true,
         "C:\\b\\claude.exe",
         "",
         {{"claude.exe", "C:\\b\\claude.exe"}}},
        {"current directory reached again through \".\"",
         {"claude.exe"},
         ".",
         std::nullopt,
         true,
         "",
         relative},
        {"current directory not searched",
         {"claude.exe", "C:\\b\\claude.exe"},
         "C:\\b",
         std::nullopt,
         false,
         "C:\\b\\claude.exe",
         ""},
    };
    for (const Case& c : cases) {
        FakeFs fake{c.files, c.same};
        // Starts empty, so rows that expect an error also check that no path is handed back.
        std::string found;
        Error error =
            searchExecutable(Os::kWindows, "claude", c.path, c.pathext, c.currentDir, fake.fs(), found);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(error.text(), c.error) << c.what;
    }
}

TEST(ExeSearch, PosixRules) {
    const std::string notFound = "exec: \"npm\": executable file not found in $PATH";
    const std::string relative = "exec: \"npm\": cannot run executable found relative to current directory";
    FakeFs fake{{"/usr/bin/npm", "/opt/npm", "npm", "rel/npm"}};  // "npm": in the current directory
    struct Case {
        std::optional<std::string> path;
        std::string found, error;
    } cases[] = {
        {"/nope:/usr/bin:/opt", "/usr/bin/npm", ""},
        {"/opt:/usr/bin", "/opt/npm", ""},
        {"/nope", "", notFound},
        {std::nullopt, "", notFound},
        {"", "", notFound},
        {":/usr/bin", "", relative},  // an empty entry is the current directory
        {"rel:/usr/bin", "", relative},
        {"/usr/bin:", "/usr/bin/npm", ""},
    };
    // The first match decides: ":/usr/bin" is refused without falling back to /usr/bin/npm, while
    // "/usr/bin:" succeeds before its empty last entry matters.
    for (const Case& c : cases) {
        std::string found;
        // The current-directory flag is true for every row, yet "/nope" finds nothing although npm
        // exists there: on POSIX only PATH entries count.
        Error error = searchExecutable(Os::kPosix, "npm", c.path, std::nullopt, true, fake.fs(), found);
        EXPECT_EQ(found, c.found) << c.path.value_or("(unset)");
        EXPECT_EQ(error.text(), c.error) << c.path.value_or("(unset)");
    }
}

}  // namespace
}  // namespace vorlan

/*
 * Checks the rules that differ between Windows and POSIX: paths, group names, the search for an
 * executable, child environments, ELF headers, command-line quoting and exit codes. The system is
 * an argument where the rules depend on it, and the executable search asks its questions through
 * callbacks, so both sets of rules run on one host without touching a disk. Tests are mostly
 * tables whose failure messages carry the input or a label. Functions that can fail return an
 * Error with empty text on success and deliver their result through a reference.
 */
#include "platform_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace vorlan {
namespace {

// Parts are joined, then "." and ".." are resolved as text. With "C:\Users\me", ".vorlan" and
// "..\..\x.key" the two ".." remove ".vorlan" and "me", giving "C:\Users\x.key". At a root ".."
// has nothing to remove and disappears. Empty parts are skipped, so a missing home yields a
// relative path and not one at the root. A path that cancels itself out becomes ".", but nothing
// except empty parts stays empty.
TEST(Paths, JoinAndCleanByEachPlatformsRules) {
    struct Case {
        Os os;
        // "C:" followed by "x" gives "C:x" without a separator: a bare drive means that drive's
        // current directory, and a backslash would turn it into the root.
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

// On Windows a path needs both a drive or share and a root. "C:x" depends on the current directory
// of drive C, and "\x" on the current drive, so neither is absolute.
TEST(Paths, AbsoluteOnlyWhenRooted) {
    EXPECT_TRUE(isAbsolutePath(Os::kWindows, "C:\\x"));
    EXPECT_TRUE(isAbsolutePath(Os::kWindows, "\\\\server\\share\\x"));
    EXPECT_FALSE(isAbsolutePath(Os::kWindows, "C:x"));
    EXPECT_FALSE(isAbsolutePath(Os::kWindows, "\\x"));
    EXPECT_FALSE(isAbsolutePath(Os::kWindows, ".\\x"));
    EXPECT_TRUE(isAbsolutePath(Os::kPosix, "/x"));
    EXPECT_FALSE(isAbsolutePath(Os::kPosix, "x/y"));
}

// The temporary name is built from the three numbers alone and not from the target's name. The row
// with 250 letters shows why this matters: its file name is already 254 bytes long, and a suffix
// added to it would pass the 255 that common file systems allow.
TEST(Paths, TheTemporaryFileOfAWriteIsInTheTargetsOwnDirectory) {
    // The rename that puts the new content in place stays within one directory, and so on one file system.
    // `temporary` is the file of process 42's seventh try at second 1700000000.
    struct Case {
        Os os;
        // parentDir keeps the spelling it was given, so "C:/Users/me/.vorlan" comes back with
        // forward slashes, while the temporary path is cleaned to backslashes. A target without a
        // directory has the parent ".", which does not appear in the temporary path.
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
    // The separators between the numbers matter: run together, the first three rows would each
    // read "1234". Four distinct names in the set show that they stay apart.
    std::set<std::string> names;
    for (const auto& t : tries) {
        names.insert(temporaryFileBeside(Os::kPosix, "/d/k.key", t[0], t[1], t[2]));
    }
    EXPECT_EQ(names.size(), 4u);
}

// A group name becomes a file name with ".key" added. On Windows that rules out separators, the
// reserved punctuation, control characters and device names in any letter case. On POSIX just "/"
// and NUL are refused here.
TEST(GroupNames, RefusedWhereTheyWouldLeaveTheDirectoryOrNameADevice) {
    for (const char* name : {"", "work", "a.b", "..", "名字", "a b", "-h", "CONSOLE", "com10", "nul_x", "LPT",
                             "a.con", "x.nul.tar"}) {
        // Near misses that must pass: "com10" and "LPT" are not devices, and "a.con" or
        // "x.nul.tar" have the device name after the first dot, where it has no effect. ".." is
        // harmless once the extension follows.
        EXPECT_TRUE(isValidGroupName(Os::kWindows, name)) << name;
    }
    // Spaces before the first dot do not hide a device, so "nul " and "NUL .x" are refused like
    // "nul". A superscript one, the bytes C2 B9 after "COM", counts as the digit 1.
    for (const char* name :
         {"a\\b", "a/b", "..\\x", "C:x", "a*", "a?", "\"a\"", "<", ">", "a|b", "tab\there", "CON", "con",
          "Con.txt", "nul ", "NUL .x", "aux", "PRN", "COM1", "com9", "LPT1", "lpt9", "conin$", "CONOUT$",
          "COM\xC2\xB9",
          // Windows takes the name up to the first dot: every further extension still names the device.
          "con.x", "NUL.tar", "NUL.tar.gz", "con.x.y", "aux .a.b", "com1.tar.gz", "LPT9.a.b.c",
          "CONIN$.x.y"}) {
        EXPECT_FALSE(isValidGroupName(Os::kWindows, name)) << name;
    }
    // Names that are not text cannot become Windows file names unchanged; POSIX names are bytes.
    for (const char* name :
         {"\xB9\xA4\xD7\xF7", "\xB2\xE2\xCA\xD4", "a\xED\xA0\x80", "\xE5\xB7", "bad\xFF"}) {
        // These byte strings are not valid UTF-8: "\xE5\xB7" lacks its third byte, and
        // "\xED\xA0\x80" encodes a surrogate. Windows names are UTF-16, so such bytes could not be
        // converted and read back the same.
        EXPECT_FALSE(isValidGroupName(Os::kWindows, name)) << name;
        EXPECT_TRUE(isValidGroupName(Os::kPosix, name)) << name;
    }
    // Valid three-byte and four-byte sequences pass, so bytes above 0x7F are no reason for refusal
    // in themselves.
    EXPECT_TRUE(isValidGroupName(Os::kWindows, "\xE5\xB7\xA5\xE4\xBD\x9C\xF0\x9F\x98\x80"));
    EXPECT_TRUE(isValidGroupName(Os::kPosix, "con"));
    EXPECT_TRUE(isValidGroupName(Os::kPosix, "a\\b"));
    EXPECT_TRUE(isValidGroupName(Os::kPosix, ".."));  // becomes "...key", still inside the directory
    EXPECT_FALSE(isValidGroupName(Os::kPosix, "../x"));
    EXPECT_FALSE(isValidGroupName(Os::kPosix, "/etc/passwd"));
    // The length of 3 keeps the NUL and the "b"; without it the test would ask about the valid
    // name "a".
    EXPECT_FALSE(isValidGroupName(Os::kPosix, std::string("a\0b", 3)));
}

// There are two checks: isValidGroupName for names that may already exist, and the stricter
// isValidNewGroupName for names about to be created. Tightening the first would lock users out of
// files they already have, so further restrictions belong in the second.
TEST(GroupNames, NewNamesHoldNoControlCharacterOnEitherSystem) {
    // Shown by the list and by `list` as they stand, these would act on the terminal.
    for (const char* name : {"a\x1b]0;x\ab", "line\nfeed", "tab\there", "\x01", "\x1f", "del\x7f"}) {
        for (Os os : {Os::kPosix, Os::kWindows}) { EXPECT_FALSE(isValidNewGroupName(os, name)) << name; }
    }
    // An existing POSIX file with such a name can still be launched, edited and deleted.
    EXPECT_TRUE(isValidGroupName(Os::kPosix, "a\x1b]0;x\ab"));
    // DEL is allowed in Windows file names, unlike the characters below 0x20, so here too an
    // existing name is accepted that would be refused as a new one.
    EXPECT_TRUE(isValidGroupName(Os::kWindows, "del\x7f"));
    for (const char* name :
         {"work", "a b", "my\u3000work", "a\u2800b", "名字", "\u2b50\u2b50", "a~!@#$%^&()"}) {
        // Blanks are fine inside a name, even wide ones such as U+3000 and U+2800, because text on
        // both sides makes them visible.
        for (Os os : {Os::kPosix, Os::kWindows}) { EXPECT_TRUE(isValidNewGroupName(os, name)) << name; }
    }
    // Beside another group's name these show the same: blank at an end, or bytes that are no text (a GBK
    // name piped in, a raw 8-bit CSI), each shown as U+FFFD. An existing POSIX file keeps its name.
    // The empty name is the hidden file ".key", a blank row in every list.
    for (const char* name : {"",
                             "work ",
                             " work",
                             "\twork",
                             "work\u0085",
                             "work\u00a0",
                             "\u1680work",
                             "work\u2000",
                             "work\u200a",
                             "\u2028work",
                             "work\u2029",
                             "work\u202f",
                             "\u205fwork",
                             "work\u3000",
                             "\u3000",
                             "\u2800work",
                             "work\u2800",
                             "\u2800",
                             "\xB9\xA4\xD7\xF7",
                             "\xB2\xE2\xCA\xD4",
                             "a\x9b"
                             "31mb",
                             "a\xED\xA0\x80",
                             "bad\xFF"}) {
        for (Os os : {Os::kPosix, Os::kWindows}) {
            // PrintToString quotes the name and escapes bytes that cannot be printed; written as
            // they stand, a blank or malformed name could not be recognised in the failure
            // message.
            EXPECT_FALSE(isValidNewGroupName(os, name)) << testing::PrintToString(std::string(name));
        }
        // Every name in the list, the empty one included, still passes the looser POSIX check.
        EXPECT_TRUE(isValidGroupName(Os::kPosix, name)) << testing::PrintToString(std::string(name));
    }
    // The stricter check includes the looser one: a separator and a device name are refused for
    // new names as well.
    EXPECT_FALSE(isValidNewGroupName(Os::kPosix, "a/b"));
    EXPECT_FALSE(isValidNewGroupName(Os::kWindows, "con"));
}

// Empty entries are kept when splitting, because their meaning differs: the Windows search skips
// them, and on POSIX they stand for the current directory.
TEST(SearchPath, SplitsLikeEachPlatform) {
    using V = std::vector<std::string>;
    // Quotes protect a semicolon and are then removed, so "C:\b;c" is one entry. The two
    // semicolons after it produce the empty one.
    EXPECT_EQ(splitSearchPath(Os::kWindows, "C:\\a;\"C:\\b;c\";;D:\\d"),
              (V{"C:\\a", "C:\\b;c", "", "D:\\d"}));
    // A colon at the end yields a last empty entry, which makes four entries from three colons.
    EXPECT_EQ(splitSearchPath(Os::kPosix, "/a::/b:"), (V{"/a", "", "/b", ""}));
    // An empty variable gives no entries at all. One empty entry would make the POSIX search look
    // in the current directory.
    EXPECT_TRUE(splitSearchPath(Os::kPosix, "").empty());
    // An unset and an empty PATHEXT both fall back to the default list, whose order decides which
    // extension is tried first.
    EXPECT_EQ(parsePathExt(std::nullopt), (V{".com", ".exe", ".bat", ".cmd"}));
    EXPECT_EQ(parsePathExt(std::string("")), (V{".com", ".exe", ".bat", ".cmd"}));
    // Extensions are lowercased, get a dot where it is missing, and empty pieces are dropped, so
    // ";.EXE;;cmd;.Ps1;" leaves three.
    EXPECT_EQ(parsePathExt(std::string(";.EXE;;cmd;.Ps1;")), (V{".exe", ".cmd", ".ps1"}));
}

// A fake file system: the set of runnable files, and pairs of names that are one file.
struct FakeFs {
    // Paths are matched as exact strings, so a test fails if the search builds a path with
    // different separators or letter case than listed here.
    std::set<std::string> files;
    // Pairs are looked up in the order given: first the name in the current directory, then the
    // one found through PATH. The reversed pair would not be found.
    std::set<std::pair<std::string, std::string>> same{};
    // The callbacks capture this object by pointer, so it must outlive the SearchFs it hands out.
    // The tests keep it in a local variable for the length of the call.
    SearchFs fs() const {
        return {
            [this](const std::string& p) { return files.count(p) > 0; },
            [this](const std::string& a, const std::string& b) { return a == b || same.count({a, b}) > 0; }};
    }
};

// The search goes through directories first and extensions second, so "C:\b\claude.cmd" wins over
// "C:\c\claude.exe" when "C:\b" is listed earlier. Within one directory the order of PATHEXT
// decides. A match that is relative is reported as an error and not skipped, so that a program
// lying in the working directory is neither run nor silently passed over.
TEST(ExecutableSearch, WindowsRules) {
    const std::string notFound = "exec: \"claude\": executable file not found in %PATH%";
    const std::string relative =
        "exec: \"claude\": cannot run executable found relative to current directory";
    struct Case {
        const char* what;
        std::set<std::string> files;
        std::optional<std::string> path, pathext;
        // Whether the current directory is searched ahead of PATH. If it holds a match, the search
        // is refused even when "C:\b\claude.exe" exists too, unless `same` says that both names
        // are one file; then the absolute name from PATH is returned.
        bool currentDir;
        std::string found, error;
        // The default lets the rows that need no such pair leave this field out.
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
        // Starts empty for each row, so the comparison below also shows that a failed search
        // leaves no path behind.
        std::string found;
        Error error =
            searchExecutable(Os::kWindows, "claude", c.path, c.pathext, c.currentDir, fake.fs(), found);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(error.text(), c.error) << c.what;
    }
}

// On POSIX an empty entry in PATH means the current directory, and a match there or in another
// relative directory is refused. As on Windows, the first match settles the outcome.
TEST(ExecutableSearch, PosixRules) {
    const std::string notFound = "exec: \"npm\": executable file not found in $PATH";
    const std::string relative = "exec: \"npm\": cannot run executable found relative to current directory";
    // The file "npm" in the current directory is present for every search below, so a result of
    // "not found" also shows that the current directory was not consulted.
    FakeFs fake{{"/usr/bin/npm", "/opt/npm", "npm", "rel/npm"}};  // "npm": in the current directory
    struct Search {
        std::string path;
        Error error;
    };
    // The flag for searching the current directory first is true in each call, yet "/nope" finds
    // nothing: on POSIX the flag has no effect, and PATH alone decides.
    auto search = [&](std::optional<std::string> pathVar) {
        Search s;
        s.error = searchExecutable(Os::kPosix, "npm", pathVar, std::nullopt, true, fake.fs(), s.path);
        return s;
    };
    EXPECT_EQ(search("/nope:/usr/bin:/opt").path, "/usr/bin/npm");
    EXPECT_EQ(search("/opt:/usr/bin").path, "/opt/npm");
    EXPECT_EQ(search("/nope").error.text(), notFound);
    EXPECT_EQ(search(std::nullopt).error.text(), notFound);
    // An empty PATH has no entries, unlike ":/usr/bin" below, whose first entry is empty and leads
    // to the current directory.
    EXPECT_EQ(search("").error.text(), notFound);
    EXPECT_EQ(search(":/usr/bin").error.text(), relative);  // an empty entry is the current directory
    // The relative match comes first and ends the search with an error, although "/usr/bin/npm"
    // would be next.
    EXPECT_EQ(search("rel:/usr/bin").error.text(), relative);
    // The empty entry at the end is not reached, because "/usr/bin" has already matched.
    EXPECT_EQ(search("/usr/bin:").path, "/usr/bin/npm");
}

// Keeping the last entry in its own place, and not moving it to the first one's, is what the two
// whole-list comparisons pin down.
TEST(Environment, LastEntryOfANameWinsAtItsOwnPosition) {
    using V = std::vector<std::string>;
    V env = {"A=1", "B=2", "a=3", "A=4", "C=5"};
    ASSERT_EQ(normalizeEnv(Os::kPosix, env, "").text(), "");
    EXPECT_EQ(env, (V{"B=2", "a=3", "A=4", "C=5"}));

    env = {"=C:=C:\\src",
           "Path=x",
           "=D:=D:\\",
           "ANTHROPIC_BASE_URL=old",
           "PATH=y",
           "=C:=C:\\new",
           "anthropic_base_url=other",
           "ANTHROPIC_BASE_URL=https://fixed/",
           "SystemRoot=C:\\Windows"};
    ASSERT_EQ(normalizeEnv(Os::kWindows, env, "C:\\ignored").text(), "");
    // Nine entries shrink to five: the first "=C:", "Path=x" and two spellings of the base URL are
    // overridden by later ones, and the existing SystemRoot keeps the passed directory out.
    EXPECT_EQ(env, (V{"=D:=D:\\", "PATH=y", "=C:=C:\\new", "ANTHROPIC_BASE_URL=https://fixed/",
                      "SystemRoot=C:\\Windows"}));
}

// Windows programs commonly rely on SYSTEMROOT, so it is appended if the list lacks it. On POSIX
// the same argument is ignored.
TEST(Environment, SystemRootAppendedOnWindowsOnly) {
    using V = std::vector<std::string>;
    V env = {"A=1"};
    ASSERT_EQ(normalizeEnv(Os::kWindows, env, "C:\\Windows").text(), "");
    EXPECT_EQ(env, (V{"A=1", "SYSTEMROOT=C:\\Windows"}));
    env = {"A=1"};
    ASSERT_EQ(normalizeEnv(Os::kPosix, env, "C:\\Windows").text(), "");
    EXPECT_EQ(env, (V{"A=1"}));
    EXPECT_EQ(envName(Os::kWindows, "=C:=C:\\x"), "=C:");
    EXPECT_EQ(envName(Os::kPosix, "=C:=C:\\x"), "");
    EXPECT_EQ(envName(Os::kWindows, "NOEQUALS"), "NOEQUALS");
}

// Two questions are separated here: whether an entry has the name, which depends on the system's
// treatment of letter case, and whether it sets anything, which needs an "=". The bare name
// therefore fails on both systems.
TEST(Environment, AnEntrySetsAVariableOfItsNameAsTheSystemComparesNames) {
    struct Case {
        const char* entry;
        bool posix, windows;
    };
    const Case cases[] = {
        {"ANTHROPIC_API_KEY=a", true, true},
        {"ANTHROPIC_API_KEY=", true, true},
        {"Anthropic_Api_Key=leaked", false, true},
        {"anthropic_api_key=a=b", false, true},
        {"ANTHROPIC_API_KEY", false, false},
        {"anthropic_api_key", false, false},
        {"ANTHROPIC_API_KEYX=a", false, false},
        {"anthropic_api_ke=a", false, false},
        {"XANTHROPIC_API_KEY=a", false, false},
        {"ANTHROPIC_API_KEY =a", false, false},
        {"=ANTHROPIC_API_KEY=a", false, false},
        {"ANTHROP\xC4\xB0"
         "C_API_KEY=a",
         false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isEnvEntryOf(Os::kPosix, c.entry, "ANTHROPIC_API_KEY"), c.posix) << c.entry;
        EXPECT_EQ(isEnvEntryOf(Os::kWindows, c.entry, "ANTHROPIC_API_KEY"), c.windows) << c.entry;
    }
}

TEST(Environment, AnEntryWithANulCannotBeHandedOver) {
    std::vector<std::string> env = {"A=1", std::string("ANTHROPIC_AUTH_TOKEN=\xFF\xFEk\0e\0y", 27)};
    // The system receives entries as NUL-terminated strings, so this one would reach the child cut
    // short. The whole list is refused instead, naming no entry, so the message does not reveal a
    // token.
    EXPECT_EQ(normalizeEnv(Os::kPosix, env, "").text(), "environment variable contains NUL");
}

// The result is a full replacement for the child's environment, not a list of additions, which is
// why the inherited entries appear in it again. Where nothing has to be added it is nullopt.
TEST(Environment, NpmInstallAllowsThePackagesScriptOnPosixUnlessTheUserChose) {
    using V = std::vector<std::string>;
    const std::string added = "npm_config_allow_scripts=vorlan";
    struct Case {
        std::string label;
        Os os;
        V inherited;
        std::optional<V> expected;  // nullopt: the child inherits the program's environment
    } cases[] = {
        {"added last, the rest kept in order",
         Os::kPosix,
         {"PATH=/bin", "HOME=/h", "B=2=3"},
         V{"PATH=/bin", "HOME=/h", "B=2=3", added}},
        {"empty environment", Os::kPosix, {}, V{added}},
        {"upper case", Os::kPosix, {"A=1", "NPM_CONFIG_ALLOW_SCRIPTS=other"}, std::nullopt},
        // npm ignores an empty value: the entry makes way for ours.
        {"mixed case, empty value", Os::kPosix, {"Npm_Config_Allow_Scripts=", "A=1"}, V{"A=1", added}},
        {"same spelling", Os::kPosix, {"npm_config_allow_scripts=vorlan,x"}, std::nullopt},
        {"longer names do not count",
         Os::kPosix,
         {"npm_config_allow_scripts_x=1", "xnpm_config_allow_scripts=1", "npm_config_allow=1"},
         V{"npm_config_allow_scripts_x=1", "xnpm_config_allow_scripts=1", "npm_config_allow=1", added}},
        {"the name, not the value",
         Os::kPosix,
         {"X=npm_config_allow_scripts=1"},
         V{"X=npm_config_allow_scripts=1", added}},
        {"windows", Os::kWindows, {"PATH=C:\\npm"}, std::nullopt},
    };
    for (const Case& c : cases) { EXPECT_EQ(npmInstallEnv(c.os, c.inherited), c.expected) << c.label; }
}

// The setting's name is compared after the prefix is removed, case is folded and "_" is read as
// "-". "NPM_CONFIG_ALLOW-SCRIPTS" and "npm_config_allow_scripts" thus both come out as
// "allow-scripts".
TEST(Environment, AnNpmSettingCountsAsSetInEverySpellingNpmReads) {
    // npm takes npm_config_* in any letter case and reads each "_" after the prefix as "-".
    struct Case {
        std::string entry;
        bool set;
    } cases[] = {
        {"npm_config_allow_scripts=vorlan", true},
        {"NPM_CONFIG_ALLOW_SCRIPTS=x", true},
        {"npm_config_allow-scripts=x", true},
        {"NPM_CONFIG_ALLOW-SCRIPTS=x", true},
        {"Npm_Config_Allow-Scripts=x", true},
        {"npm_config_allow_scripts=", false},  // empty: npm ignores it
        {"npm-config-allow-scripts=x", false},
        {"npm_config_allowscripts=x", false},
        {"npm_config_allow__scripts=x", false},
        {"npm_config_allow_scripts_x=1", false},
        {"xnpm_config_allow_scripts=1", false},
        {"npm_config_=x", false},
        {"npm_config_allow=x", false},
        {"X=npm_config_allow_scripts=1", false},
    };
    for (const Case& c : cases) {
        for (Os os : {Os::kPosix, Os::kWindows}) {
            // The same answer is expected on both systems, since npm's reading of the name decides
            // and not the system's.
            EXPECT_EQ(isNpmSettingInEnv(os, {"PATH=/bin", c.entry}, "allow-scripts"), c.set)
                << c.entry << (os == Os::kWindows ? " (windows)" : " (posix)");
        }
    }
    EXPECT_FALSE(isNpmSettingInEnv(Os::kPosix, {}, "fetch-retries"));
    EXPECT_TRUE(isNpmSettingInEnv(Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, "fetch-retries"));
    EXPECT_FALSE(isNpmSettingInEnv(Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, "allow-scripts"));
    // Windows' hidden per-drive entries have a name of their own.
    EXPECT_FALSE(isNpmSettingInEnv(Os::kWindows, {"=npm_config_fetch_retries=1"}, "fetch-retries"));
}

// Unlike the install's setting, this one is added on Windows as well. A name that merely starts
// alike, such as fetch_retry_mintimeout, does not count as the user's choice.
TEST(Environment, TheVersionCheckAsksNpmForNoRetriesUnlessTheUserChose) {
    using V = std::vector<std::string>;
    struct Case {
        std::string label;
        Os os;
        V inherited;
        std::optional<V> expected;  // nullopt: the child inherits the program's environment
    } cases[] = {
        {"added last", Os::kPosix, {"PATH=/bin", "B=2"}, V{"PATH=/bin", "B=2", "npm_config_fetch_retries=0"}},
        {"windows too", Os::kWindows, {"Path=C:\\npm"}, V{"Path=C:\\npm", "npm_config_fetch_retries=0"}},
        {"dashes, upper case", Os::kPosix, {"NPM_CONFIG_FETCH-RETRIES=3"}, std::nullopt},
        {"mixed case", Os::kWindows, {"Npm_Config_Fetch_Retries=5"}, std::nullopt},
        {"an empty value npm ignores",
         Os::kPosix,
         {"npm_config_fetch_retries=", "A=1"},
         V{"A=1", "npm_config_fetch_retries=0"}},
        {"another setting",
         Os::kPosix,
         {"npm_config_fetch_retry_mintimeout=1"},
         V{"npm_config_fetch_retry_mintimeout=1", "npm_config_fetch_retries=0"}},
    };
    for (const Case& c : cases) { EXPECT_EQ(npmViewEnv(c.os, c.inherited), c.expected) << c.label; }
    // The install keeps npm's defaults for retries, and allows the script through the same rule.
    EXPECT_EQ(npmInstallEnv(Os::kPosix, {"npm_config_allow-scripts=none"}), std::nullopt);
    EXPECT_EQ(npmInstallEnv(Os::kPosix, {"A=1"}), (V{"A=1", "npm_config_allow_scripts=vorlan"}));
}

TEST(Programs, TheMachineIsReadFromTheElfHeader) {
    // Builds the 64 bytes of a 64-bit ELF header with just the fields the check may look at. The
    // defaults describe a 64-bit little-endian file, so a row names the class or byte order only
    // where it differs.
    auto elf = [](unsigned char type, unsigned machine, char klass = 2, char data = 1) {
        std::string header(64, '\0');
        // The literal is split because "E" is a hex digit: joined, the escape would run on past
        // "7f".
        header.replace(0, 4,
                       "\x7f"
                       "ELF");
        header[4] = klass;
        header[5] = data;
        header[6] = 1;
        // The file type is two bytes, of which the high one stays zero. Types 2 and 3, a
        // fixed-address and a position-independent program, are accepted; an object file and a
        // core dump are not.
        header[16] = static_cast<char>(type);
        // The machine number is stored low byte first. The row with 62 + 256 has the low byte of
        // x86-64 and 1 in the high byte, so a reader that looked at one byte alone would get it
        // wrong.
        header[18] = static_cast<char>(machine & 0xff);
        header[19] = static_cast<char>(machine >> 8);
        return header;
    };
    struct Case {
        std::string label, file;
        Machine machine;
    } cases[] = {
        {"x86-64 program", elf(2, 62) + "code", Machine::kX64},
        {"x86-64 position-independent", elf(3, 62), Machine::kX64},
        {"arm64 program", elf(2, 183), Machine::kArm64},
        {"arm64 position-independent", elf(3, 183), Machine::kArm64},
        {"object file", elf(1, 62), Machine::kOther},
        {"core dump", elf(4, 62), Machine::kOther},
        {"32-bit", elf(2, 62, 1), Machine::kOther},
        {"big-endian", elf(2, 62, 2, 2), Machine::kOther},
        {"other machine (RISC-V)", elf(2, 243), Machine::kOther},
        {"machine in the high byte", elf(2, 62 + 256), Machine::kOther},
        {"truncated header", elf(2, 62).substr(0, 63), Machine::kOther},
        {"Windows program", "MZ" + std::string(126, '\0'), Machine::kOther},
        {"script", "#!/bin/sh\nexec true\n" + std::string(64, ' '), Machine::kOther},
        {"empty", "", Machine::kOther},
    };
    // Anything unsuitable is answered with kOther, not an error: an empty file, a script, or a
    // header one byte short at 63.
    for (const Case& c : cases) { EXPECT_EQ(elfMachine(c.file), c.machine) << c.label; }
    EXPECT_EQ(linuxPlatformName(Machine::kX64), "linux-x64");
    EXPECT_EQ(linuxPlatformName(Machine::kArm64), "linux-arm64");
    // An unrecognised machine has no platform name, so callers must be ready for an empty string.
    EXPECT_EQ(linuxPlatformName(Machine::kOther), "");
}

// An argument is quoted if it is empty or holds a space or a quote. Backslashes are doubled just
// where a quote follows, including the closing one: "g h\" ends in two backslashes, while "f\\"
// needs no quotes and stays as it is. In the row d\"e the one backslash becomes two and a third
// escapes the quote.
TEST(CommandLine, QuotedSoTheRuntimeParsesEachArgumentBack) {
    struct Case {
        std::wstring arg, quoted;
    } cases[] = {
        {L"view", L"view"},   {L"", L"\"\""},
        {L"a b", L"\"a b\""}, {L"d\\\"e", L"\"d\\\\\\\"e\""},
        {L"f\\\\", L"f\\\\"}, {L"g h\\", L"\"g h\\\\\""},
        {L"\"", L"\"\\\"\""},
    };
    for (const Case& c : cases) {
        // Appending to an empty line adds no space in front; the next check, with a program
        // already on the line, shows the space between words.
        std::wstring line;
        appendWindowsArg(line, c.arg);
        EXPECT_EQ(line, c.quoted);
    }
    std::wstring line = windowsProgramArg(L"C:\\Program Files\\claude.exe");
    appendWindowsArg(line, L"x");
    EXPECT_EQ(line, L"\"C:\\Program Files\\claude.exe\" x");
    EXPECT_EQ(windowsProgramArg(L"C:\\bin\\claude.exe"), L"C:\\bin\\claude.exe");
}

// A batch file is run by cmd.exe, which gives "&", "^" and parentheses a meaning of their own
// outside quotes. The path is therefore quoted even when it has no space, and the extension is
// recognised in any letter case. Names without .bat or .cmd follow the ordinary rule, so
// "C:\bin\cmd" stays bare.
TEST(CommandLine, ABatchFileIsAlwaysQuotedForCmd) {
    struct Case {
        std::wstring program, word;
    } cases[] = {
        {L"C:\\R&D\\bin\\claude.cmd", L"\"C:\\R&D\\bin\\claude.cmd\""},
        {L"C:\\a^b\\claude.CMD", L"\"C:\\a^b\\claude.CMD\""},
        {L"C:\\x(86)y\\claude.bat", L"\"C:\\x(86)y\\claude.bat\""},
        {L"C:\\plain\\claude.Bat", L"\"C:\\plain\\claude.Bat\""},
        {L"C:\\Program Files\\nodejs\\claude.cmd", L"\"C:\\Program Files\\nodejs\\claude.cmd\""},
        {L"C:\\R&D\\claude.exe", L"C:\\R&D\\claude.exe"},  // a program parses its own line
        {L"npm", L"npm"},                                  // the bare word cmd.exe looks up itself
        {L"C:\\bin\\cmd", L"C:\\bin\\cmd"},
    };
    for (const Case& c : cases) { EXPECT_EQ(windowsProgramArg(c.program), c.word); }
}

// The limit lies between 65535, still decimal, and 65536. Large Windows codes are usually status
// values known by their hex form: 0xC000013A would otherwise read 3221225786.
TEST(ExitCodes, DecimalBelow65536ElseHexOnWindows) {
    EXPECT_EQ(describeExitCode(Os::kWindows, 1), "exit status 1");
    EXPECT_EQ(describeExitCode(Os::kWindows, 65535), "exit status 65535");
    EXPECT_EQ(describeExitCode(Os::kWindows, 0xC000013A), "exit status 0xc000013a");
    EXPECT_EQ(describeExitCode(Os::kPosix, 255), "exit status 255");
}

}  // namespace
}  // namespace vorlan

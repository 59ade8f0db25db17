#include "group_name_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "command_words.h"

namespace vorlan {
namespace {

TEST(GroupNameRules, GroupNamesRefusedWhereTheyWouldLeaveTheDirectoryOrNameADevice) {
    struct Case {
        std::string name;
        bool posix, windows;
    } cases[] = {
        {"", true, true},
        {"work", true, true},
        {"a.b", true, true},
        {"..", true, true},  // becomes "...key", still inside the directory
        {"名字", true, true},
        {"a b", true, true},
        {"-h", true, true},
        {"CONSOLE", true, true},
        {"com10", true, true},
        {"nul_x", true, true},
        {"LPT", true, true},
        {"a.con", true, true},
        {"x.nul.tar", true, true},
        {"\xE5\xB7\xA5\xE4\xBD\x9C\xF0\x9F\x98\x80", true, true},
        // A separator, or a character Windows keeps out of file names.
        {"a/b", false, false},
        {"../x", false, false},
        {"/etc/passwd", false, false},
        {std::string("a\0b", 3), false, false},
        {"a\\b", true, false},
        {"..\\x", true, false},
        {"C:x", true, false},
        {"a*", true, false},
        {"a?", true, false},
        {"\"a\"", true, false},
        {"<", true, false},
        {">", true, false},
        {"a|b", true, false},
        {"tab\there", true, false},
        // Windows devices, in any letter case and with trailing blanks; POSIX has no such names.
        {"CON", true, false},
        {"con", true, false},
        {"Con.txt", true, false},
        {"nul ", true, false},
        {"NUL .x", true, false},
        {"aux", true, false},
        {"PRN", true, false},
        {"COM0", true, false},
        {"COM1", true, false},
        {"com9", true, false},
        {"LPT1", true, false},
        {"lpt9", true, false},
        {"LPT0", true, false},
        {"lpt0.txt", true, false},
        {"conin$", true, false},
        {"CONOUT$", true, false},
        {"COM\xC2\xB9", true, false},
        // Windows takes the name up to the first dot: every further extension still names the device.
        {"con.x", true, false},
        {"NUL.tar", true, false},
        {"NUL.tar.gz", true, false},
        {"con.x.y", true, false},
        {"aux .a.b", true, false},
        {"com1.tar.gz", true, false},
        {"LPT9.a.b.c", true, false},
        {"CONIN$.x.y", true, false},
        // Names that are not text cannot become Windows file names unchanged; POSIX names are bytes.
        {"\xB9\xA4\xD7\xF7", true, false},
        {"\xB2\xE2\xCA\xD4", true, false},
        {"a\xED\xA0\x80", true, false},
        {"\xE5\xB7", true, false},
        {"bad\xFF", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidGroupName(Os::kPosix, c.name), c.posix) << testing::PrintToString(c.name);
        EXPECT_EQ(isValidGroupName(Os::kWindows, c.name), c.windows) << testing::PrintToString(c.name);
    }
}

TEST(GroupNameRules, NewGroupNamesHoldNoControlCharacterOnEitherSystem) {
    // Shown by the list and by `list` as they stand, these would act on the terminal.
    for (const char* name : {"a\x1b]0;x\ab", "line\nfeed", "tab\there", "\x01", "\x1f", "del\x7f"}) {
        for (Os os : {Os::kPosix, Os::kWindows}) {
            EXPECT_EQ(newGroupNameRefusal(os, name), NameRefusal::kInvalid) << name;
        }
    }
    // An existing POSIX file with such a name can still be launched, edited and deleted.
    EXPECT_TRUE(isValidGroupName(Os::kPosix, "a\x1b]0;x\ab"));
    EXPECT_TRUE(isValidGroupName(Os::kWindows, "del\x7f"));
    for (const char* name :
         {"work", "a b", "my\u3000work", "a\u2800b", "名字", "\u2b50\u2b50", "a~!@#$%^&()"}) {
        for (Os os : {Os::kPosix, Os::kWindows}) {
            EXPECT_EQ(newGroupNameRefusal(os, name), NameRefusal::kNone) << name;
        }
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
            EXPECT_EQ(newGroupNameRefusal(os, name), NameRefusal::kInvalid)
                << testing::PrintToString(std::string(name));
        }
        EXPECT_TRUE(isValidGroupName(Os::kPosix, name)) << testing::PrintToString(std::string(name));
    }
    EXPECT_EQ(newGroupNameRefusal(Os::kPosix, "a/b"), NameRefusal::kInvalid);
    EXPECT_EQ(newGroupNameRefusal(Os::kWindows, "con"), NameRefusal::kInvalid);
}

TEST(GroupNameRules, ACommandWordIsRefusedAsSuchAndOnlyByItsExactBytes) {
    for (const CommandWord& entry : kCommandWords) {
        for (Os os : {Os::kPosix, Os::kWindows}) {
            EXPECT_EQ(newGroupNameRefusal(os, entry.word), NameRefusal::kCommandWord) << entry.word;
        }
    }
    for (const char* name : {"List", "ADD", "lists", "hel", "new2", "xhello"}) {
        for (Os os : {Os::kPosix, Os::kWindows}) {
            EXPECT_EQ(newGroupNameRefusal(os, name), NameRefusal::kNone) << name;
        }
    }
    // With a blank at its end it is no command word, and is refused for the blank.
    EXPECT_EQ(newGroupNameRefusal(Os::kPosix, "help "), NameRefusal::kInvalid);
}

}  // namespace
}  // namespace vorlan

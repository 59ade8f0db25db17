/*
 * Pins down how a Windows command line is built from a program path and its arguments, and how
 * batch files and percent signs in it are recognised. The tests walk tables of input and expected
 * text, so a new rule usually means a new row. A program word comes first and arguments are
 * appended to the same string, while batch files follow stricter quoting because cmd.exe reads
 * their line.
 */
#include "windows_command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan {
namespace {

TEST(WindowsCommandLine, QuotedSoTheRuntimeParsesEachArgumentBack) {
    struct Case {
        std::wstring arg, quoted;
    } cases[] = {
        {L"view", L"view"},   {L"", L"\"\""},
        {L"a b", L"\"a b\""}, {L"d\\\"e", L"\"d\\\\\\\"e\""},
        {L"f\\\\", L"f\\\\"}, {L"g h\\", L"\"g h\\\\\""},
        {L"\"", L"\"\\\"\""},
    };
    for (const Case& c : cases) {
        // A fresh string for each row, since the call appends: on an empty line the argument gets
        // no leading space.
        std::wstring line;
        appendWindowsArg(line, c.arg);
        EXPECT_EQ(line, c.quoted);
    }
    std::wstring line = windowsProgramArg(L"C:\\Program Files\\claude.exe");
    // The line already holds the program, so a separating space is expected before x.
    appendWindowsArg(line, L"x");
    EXPECT_EQ(line, L"\"C:\\Program Files\\claude.exe\" x");
    EXPECT_EQ(windowsProgramArg(L"C:\\bin\\claude.exe"), L"C:\\bin\\claude.exe");
}

TEST(WindowsCommandLine, ABatchFileIsAlwaysQuotedForCmd) {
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
        // Letters beyond ASCII whose low byte is an ASCII one: no batch file's extension.
        {L"C:\\bin\\claude.\u0142at", L"C:\\bin\\claude.\u0142at"},
        {L"C:\\bin\\claude.\u0163md", L"C:\\bin\\claude.\u0163md"},
        {L"C:\\bin\\claude.\uff43md", L"C:\\bin\\claude.\uff43md"},
    };
    for (const Case& c : cases) { EXPECT_EQ(windowsProgramArg(c.program), c.word); }
}

TEST(WindowsCommandLine, TheVariablesCmdMayExpandInABatchFilesLine) {
    struct Case {
        std::string text, name;
    } cases[] = {
        {"\"C:\\tools\\claude.cmd\"", ""},
        {"\"C:\\a%PATH%b\\claude.cmd\"", "PATH"},
        {"\"C:\\%userprofile%\\npm.cmd\" view", "userprofile"},  // as written
        {"C:\\%PATH:~0,2%\\claude.cmd", "PATH"},                 // a substring
        {"C:\\%PATH:bin=x%\\claude.cmd", "PATH"},                // a replacement
        {"C:\\%UNSET%\\claude.cmd", "UNSET"},  // the environment cmd.exe is given may set it
        {"C:\\50%\\claude.cmd", ""},
        {"C:\\%%\\claude.cmd", ""},
        {"C:\\%=C:%\\claude.cmd", "=C:"},  // a hidden entry, named whole
        {"C:\\%:x%\\claude.cmd", ":x"},
        {"C:\\%%PATH%\\claude.cmd", "PATH"},  // the next pair may start at the closing sign
        // cmd.exe's own, which no environment holds.
        {"C:\\c%CD%d\\claude.cmd", "CD"},
        {"C:\\r%RANDOM%r\\claude.cmd", "RANDOM"},
        {"C:\\long %DATE% folder\\claude.cmd", "DATE"},
        {"C:\\e%ERRORLEVEL%e\\claude.cmd", "ERRORLEVEL"},
        {"C:\\%TIME%\\claude.cmd", "TIME"},
        {"C:\\%CMDCMDLINE%\\claude.cmd", "CMDCMDLINE"},
        {"C:\\%__CD__%\\claude.cmd", "__CD__"},
        {"C:\\%__APPDIR__%\\claude.cmd", "__APPDIR__"},
        {"C:\\%CMDEXTVERSION%\\claude.cmd", "CMDEXTVERSION"},
        {"C:\\%HIGHESTNUMANODENUMBER%\\claude.cmd", "HIGHESTNUMANODENUMBER"},
        {"C:\\a b%\\c%d\\claude.cmd", "\\c"},  // any text between two signs
    };
    // The first non-empty text between two percent signs is expected, or an empty string if there
    // is none. In %%PATH% the empty pair is passed over and its second sign opens PATH. A colon
    // cuts off a modifier, yet %=C:% and %:x% keep theirs.
    for (const Case& c : cases) { EXPECT_EQ(cmdVariableName(c.text), c.name) << c.text; }
}

TEST(WindowsCommandLine, BatchFilesByTheirExtension) {
    for (const char* program : {"C:\\a\\claude.cmd", "npm.CMD", "x.bat", "x.Bat"}) {
        EXPECT_TRUE(isBatchFile(program)) << program;
    }
    // The dot is part of the match and the extension must end the name, so bare cmd and x.cmdx
    // both fail.
    for (const char* program : {"claude.exe", "cmd", "x.cmdx", "bat", ""}) {
        EXPECT_FALSE(isBatchFile(program)) << program;
    }
}

}  // namespace
}  // namespace vorlan

/*
 * Judges an installed program from strings built in memory: the machine it is built for from its
 * ELF header, and whether it runs from the text it printed. The table tests name the row that
 * fails. The last test feeds this program's own version line to the check that reads such lines.
 */
#include "installed_command.h"

#include <gtest/gtest.h>

#include <string>

#include "build_info.h"
#include "version.h"

namespace vorlan {
namespace {

TEST(InstalledCommand, TheMachineIsReadFromTheElfHeader) {
    // A 64-byte header, zero but for the fields under test: byte 4 is the class (2 for 64-bit),
    // byte 5 the byte order (1 for little-endian), byte 16 the file type, of which only 2 and 3
    // are programs here.
    auto elf = [](unsigned char type, unsigned machine, char klass = 2, char data = 1) {
        std::string header(64, '\0');
        header.replace(0, 4,
                       "\x7f"
                       "ELF");
        header[4] = klass;
        header[5] = data;
        header[6] = 1;
        header[16] = static_cast<char>(type);
        // Low byte first: 62 + 256 is stored as 62, 1, so a reader of byte 18 alone would take
        // that row for x86-64.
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
    for (const Case& c : cases) { EXPECT_EQ(elfMachine(c.file), c.machine) << c.label; }
    EXPECT_EQ(linuxPlatformName(Machine::kX64), "linux-x64");
    EXPECT_EQ(linuxPlatformName(Machine::kArm64), "linux-arm64");
    EXPECT_EQ(linuxPlatformName(Machine::kOther), "");
}

// The phrase must start a line, in this exact case, with a version after it; earlier lines, a CRLF
// or a missing line end do not matter.
TEST(InstalledCommand, AnyVersionLineShowsTheProgramRuns) {
    struct Case {
        std::string out;
        bool runs;
    } cases[] = {
        {"vorlan version 0.0.7\n", true},
        {"vorlan version 9.9.9\n", true},  // newer or older: the program runs all the same
        {"vorlan version 0.0.1", true},
        {"vorlan version 1.0.0\r\n", true},
        {"npm warn something\nvorlan version 0.0.8\n", true},
        {"", false},
        {"\n", false},
        {"vorlan version", false},
        {"Vorlan version 0.0.7\n", false},
        {" vorlan version 0.0.7\n", false},
        {"not vorlan version 0.0.7\n", false},
        {"Hello from vorlan!\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printsVersionLine(c.out), c.runs) << testing::PrintToString(c.out);
    }
}

// What this program prints to `version` is a line the update takes for a program that runs, and it carries
// the version the banner compares with npm's.
TEST(InstalledCommand, ThisProgramsVersionLineIsOneTheUpdateTakes) {
    const std::string line = versionLine();
    EXPECT_TRUE(printsVersionLine(line + "\n")) << line;
    // The space keeps a longer number from passing: 10.0.8 ends with 0.0.8 too.
    EXPECT_TRUE(line.ends_with(std::string(" ") + kVersion)) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

}  // namespace
}  // namespace vorlan

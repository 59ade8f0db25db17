/*
 * Checks the wording of exit codes: decimal up to 65535, the largest decimal row, and lowercase
 * hex for the large Windows code 0xC000013A.
 */
#include "exit_status.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan {
namespace {

TEST(ExitStatus, DecimalBelow65536ElseHexOnWindows) {
    struct Case {
        Os os;
        unsigned long code;
        std::string text;
    } cases[] = {
        {Os::kWindows, 1, "exit status 1"},
        {Os::kWindows, 65535, "exit status 65535"},
        {Os::kWindows, 0xC000013A, "exit status 0xc000013a"},
        {Os::kPosix, 255, "exit status 255"},
    };
    for (const Case& c : cases) { EXPECT_EQ(describeExitCode(c.os, c.code), c.text); }
}

}  // namespace
}  // namespace vorlan

// The two systems and the machines that the pure rules take as parameters.
#pragma once

namespace vorlan {

// The system whose rules a pure rule applies: each takes it as a parameter, so both are tested on Linux.
enum class Os { kPosix, kWindows };

// The machine a Linux program (an ELF file) is built for; other for anything else.
enum class Machine { kOther, kX64, kArm64 };

}  // namespace vorlan

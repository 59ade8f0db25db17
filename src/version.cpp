#include "version.h"

#include <string>

#include "build_info.h"
#include "escaped_text.h"
#include "npm.h"
#include "process.h"
#include "terminal.h"

namespace vorlan {

std::string versionLine() {
    return std::string(kVersionLineWords) + " " + kVersion;
}

void printVersionInfo() {
    writeOut(std::string("当前版本: ") + kVersion + "\n");
    std::string npm, latest;
    // Without npm, or without an answer from it, the banner shows what it knows; nothing but blank space
    // is no answer either.
    if (!findExecutable("npm", npm) && !npmLatestVersion(npm, latest) && !latest.empty()) {
        // The registry's text, or a mirror's: it must not act on the terminal.
        writeOut("最新版本: " + withControlsEscaped(latest) + "\n");
        if (latest != kVersion) { writeOut("提示: 有新版本可用，运行 'vorlan update' 升级\n"); }
    }
    writeOut("\n");
}

}  // namespace vorlan

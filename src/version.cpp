#include "version.h"

#include <string>

#include "build_info.h"
#include "platform.h"
#include "text.h"

namespace vorlan {

void printVersionInfo() {
    writeOut(std::string("当前版本: ") + kVersion + "\n");
    std::string npm;
    if (!findExecutable("npm", npm)) {
        ChildOptions options{.program = npm,
                             .args = {"npm", "view", "vorlan", "version"},
                             .env = npmViewEnv(kNativeOs, environmentEntries()),
                             .nullInput = true,
                             .captureOutput = true};
        ChildResult result;
        if (!runChild(options, result) && result.exitFailure.empty()) {
            std::string latest = trimSpace(result.out);
            writeOut("最新版本: " + latest + "\n");
            if (latest != kVersion) writeOut("提示: 有新版本可用，运行 'vorlan update' 升级\n");
        }
    }
    writeOut("\n");
}

}  // namespace vorlan

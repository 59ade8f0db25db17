#include "error.h"

#include "platform.h"

namespace vorlan {

void fail(std::string_view message) {
    writeErr(std::string(message) + "\n");
    exitProcess(1);
}

}  // namespace vorlan

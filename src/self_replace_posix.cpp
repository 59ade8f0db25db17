// POSIX implementation of self_replace.h (Linux and macOS).
#include "self_replace.h"

namespace vorlan {

// A running program's file may be replaced or removed here; the process keeps its own copy.
Error runReplacingSelf(const std::function<Error()>& replace, const std::function<Error()>& check) {
    if (Error error = replace()) { return error; }
    return check();
}

}  // namespace vorlan

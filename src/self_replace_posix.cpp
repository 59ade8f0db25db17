// POSIX implementation of self_replace.h (Linux and macOS).
#include "self_replace.h"

namespace vorlan {

// A running program's file may be replaced or removed here; the process keeps its own copy.
Error runReplacingSelf(const std::function<Error()>& replace) {
    return replace();
}

}  // namespace vorlan

// What both systems' files share, pure: a read's size limit, the tries that make a write's temporary file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error.h"
#include "os.h"
#include "paths.h"

namespace vorlan {

// The failure of a read of `path` that would take more than `limit` bytes.
Error tooLargeToRead(const std::string& path, std::size_t limit);

// What one try to make a temporary file came to.
enum class TempTry { kMade, kNameTaken, kFailed };
// Makes the temporary file of a write that replaces `target`, and returns its name.
// - Each try names the file by temporaryFileBeside, with the next of this process's `count` and the clock
//   then, and hands the name to `make`, which creates it only where nothing is.
// - A name that is taken (a leftover, or another writer's) makes the next try, up to 100 tries.
// - Any other failure ends the tries: the name returned is then "", as it is when every name was taken.
// (A template, so that each system's write has the tries inlined and carries no std::function.)
template <typename Clock, typename Make>
std::string makeTemporaryBeside(Os os, std::string_view target, unsigned long long process, unsigned& count,
                                Clock clock, Make make) {
    // A bound, so that a folder where every name seems taken cannot hold the write for ever.
    constexpr int kTries = 100;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::string temp = temporaryFileBeside(os, target, process, ++count, clock());
        switch (make(temp)) {
            case TempTry::kMade:
                return temp;
            case TempTry::kNameTaken:
                continue;
            case TempTry::kFailed:
                return "";
        }
    }
    return "";
}

}  // namespace vorlan

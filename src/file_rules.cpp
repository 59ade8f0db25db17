#include "file_rules.h"

#include "paths.h"

namespace vorlan {

Error tooLargeToRead(const std::string& path, std::size_t limit) {
    return "read " + path + ": larger than " + std::to_string(limit) + " bytes";
}

std::string makeTemporaryBeside(Os os, std::string_view target, unsigned long long process, unsigned& count,
                                const std::function<unsigned long long()>& clock,
                                const std::function<TempTry(const std::string&)>& make) {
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

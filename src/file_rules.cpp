/*
 * Words the over-limit refusal that both readFile versions return, before or mid-read.
 */
#include "file_rules.h"

namespace vorlan {

Error tooLargeToRead(const std::string& path, std::size_t limit) {
    return "read " + path + ": larger than " + std::to_string(limit) + " bytes";
}

}  // namespace vorlan

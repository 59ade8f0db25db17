// Environment normalisation on both platforms. The input's lines are the entries (a NUL may be among
// their bytes). The result is checked against the rule written afresh: of the entries sharing a name only
// the last stays, at its own position, the others keep their order, and on Windows SYSTEMROOT is added
// at the end when missing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "env_entries.h"

using vorlan::Os;

namespace {

constexpr const char* kSystemRoot = "C:\\Windows";

// The name as the platform compares it: up to the first "=" (on Windows past a leading "="), and on
// Windows regardless of letter case.
std::string folded(Os os, std::string name) {
    if (os == Os::kWindows) {
        for (char& c : name) { c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
    }
    return name;
}

std::string comparedName(Os os, std::string_view entry) {
    std::size_t from = os == Os::kWindows && entry.starts_with('=') ? 1 : 0;
    return folded(os, std::string(entry.substr(0, entry.find('=', from))));
}

void check(Os os, const std::vector<std::string>& entries) {
    std::vector<std::string> env = entries;
    vorlan::Error error = vorlan::normalizeEnv(os, env, kSystemRoot);

    bool nul = false;
    for (const std::string& entry : entries) { nul = nul || entry.find('\0') != std::string::npos; }
    FUZZ_CHECK(!error != nul);
    if (nul) { return; }

    std::vector<std::string> names;
    for (const std::string& entry : entries) {
        names.push_back(comparedName(os, entry));
        FUZZ_CHECK(folded(os, vorlan::envName(os, entry)) == names.back());
    }
    std::vector<std::string> expected;
    bool systemRoot = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        systemRoot = systemRoot || names[i] == "systemroot";
        bool later = false;
        for (std::size_t j = i + 1; j < entries.size() && !later; ++j) { later = names[j] == names[i]; }
        if (!later) { expected.push_back(entries[i]); }
    }
    if (os == Os::kWindows && !systemRoot) { expected.push_back(std::string("SYSTEMROOT=") + kSystemRoot); }
    FUZZ_CHECK(env == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::asText(data, size);
    std::vector<std::string> entries;
    if (!input.empty()) {
        for (std::size_t start = 0;;) {
            std::size_t end = input.find('\n', start);
            entries.emplace_back(input.substr(start, end - start));
            if (end == std::string_view::npos) { break; }
            start = end + 1;
        }
    }
    check(Os::kPosix, entries);
    check(Os::kWindows, entries);
    return 0;
}

// Path cleaning and joining on both platforms, and the group-name rule that keeps a key file inside the
// configuration directory. The input's lines are the parts of a join; the first two also serve as a home
// directory and a group name.
#include "paths.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "group_name_rules.h"

using vorlan::Os;

namespace {

std::vector<std::string> lines(std::string_view input) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        std::size_t end = input.find('\n', start);
        out.emplace_back(input.substr(start, end - start));
        if (end == std::string_view::npos) { return out; }
        start = end + 1;
    }
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A clean path: cleaning it again changes nothing, no separator is doubled or trailing (the roots aside),
// no "." part is left but one that stands for an empty relative path or keeps a relative path relative,
// and ".." only leads a relative path.
void checkClean(Os os, const std::string& path) {
    char sep = os == Os::kWindows ? '\\' : '/';
    FUZZ_CHECK(!path.empty());
    FUZZ_CHECK(vorlan::cleanPath(os, path) == path);
    if (os == Os::kWindows) { FUZZ_CHECK(path.find('/') == std::string::npos); }
    FUZZ_CHECK(path.find(std::string(2, sep), os == Os::kWindows ? 1 : 0) == std::string::npos);

    std::string_view rest = path;
    if (os == Os::kWindows && path.size() >= 2 && path[1] == ':' && isLetter(path[0])) {
        rest.remove_prefix(2);
    } else if (os == Os::kWindows && path.starts_with("\\\\")) {
        std::size_t host = path.find('\\', 2);
        FUZZ_CHECK(host != std::string::npos && host + 1 < path.size());  // \\host\share, both named
        std::size_t share = path.find('\\', host + 1);
        rest = share == std::string::npos ? std::string_view() : rest.substr(share);
        FUZZ_CHECK(vorlan::isAbsolutePath(os, path));
    }
    bool rooted = rest.starts_with(sep);
    if (rooted) { rest.remove_prefix(1); }
    if (rest.empty()) { return; }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t end = rest.find(sep, start);
        parts.push_back(rest.substr(start, end - start));
        if (end == std::string_view::npos) { break; }
        start = end + 1;
    }
    // On Windows a "." stays before a first part that would otherwise read as a drive: .\C:x
    bool driveLike = os == Os::kWindows && parts.size() > 1 && parts[1].size() >= 2 && parts[1][1] == ':' &&
                     isLetter(parts[1][0]);
    bool leading = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        FUZZ_CHECK(!part.empty());
        FUZZ_CHECK(part != "." ||
                   (i == 0 && !rooted && (parts.size() == 1 || (driveLike && rest.size() == path.size()))));
        if (part != "..") { leading = false; }
        FUZZ_CHECK(part != ".." || (leading && !rooted));
    }
}

void checkPlatform(Os os, const std::vector<std::string>& parts, std::string_view whole) {
    char sep = os == Os::kWindows ? '\\' : '/';
    std::string cleaned = vorlan::cleanPath(os, whole);
    checkClean(os, cleaned);
    FUZZ_CHECK(vorlan::isAbsolutePath(os, cleaned) == vorlan::isAbsolutePath(os, whole));

    std::string joined = vorlan::joinPath(os, parts);
    std::string concatenated;
    std::optional<std::string> first;
    for (const std::string& part : parts) {
        if (part.empty()) { continue; }
        if (first) { concatenated += sep; }
        concatenated += part;
        if (!first) { first = part; }
    }
    if (!first) {
        FUZZ_CHECK(joined.empty());
    } else {
        checkClean(os, joined);
        // Only a bare drive is joined without a separator ("C:" and "x" give the drive-relative "C:x").
        bool bareDrive =
            os == Os::kWindows && first->size() == 2 && (*first)[1] == ':' && isLetter((*first)[0]);
        if (!bareDrive) { FUZZ_CHECK(joined == vorlan::cleanPath(os, concatenated)); }
    }

    // A valid group name's key file lies directly inside the configuration directory, named as given.
    const std::string& home = parts[0];
    std::string name = parts.size() > 1 ? parts[1] : std::string();
    if (vorlan::isValidGroupName(os, name)) {
        std::string dir = vorlan::joinPath(os, {home, ".vorlan"});
        FUZZ_CHECK(vorlan::joinPath(os, {dir, name + ".key"}) == dir + sep + name + ".key");
        // A name Windows accepts is one POSIX accepts too, so a key file can move between them.
        if (os == Os::kWindows) { FUZZ_CHECK(vorlan::isValidGroupName(Os::kPosix, name)); }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::asText(data, size);
    std::vector<std::string> parts = lines(input);
    checkPlatform(Os::kPosix, parts, input);
    checkPlatform(Os::kWindows, parts, input);
    return 0;
}

// The executable search over a fake file system. Input lines: flags ('w' Windows, else POSIX; '1' probe
// the current directory; 'u' PATH unset; 'u' PATHEXT unset), the name, PATH, PATHEXT, the current
// directory, then the files; "*f" puts a file f in the current directory and in every PATH directory, so
// that matches are common and the order of the search matters. The result is checked against the search rules
// written afresh; a file found must be one of the fake files and absolute, and a match reached through a
// relative directory is refused.
#include "exe_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "paths.h"

using vorlan::Os;

namespace {

std::string lower(std::string text) {
    for (char& c : text) { c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
    return text;
}

std::vector<std::string> split(std::string_view text, char at) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(at, start);
        out.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) { return out; }
        start = end + 1;
    }
}

struct FakeFs {
    Os os;
    std::string cwd{};
    std::set<std::string> files{};

    std::string key(const std::string& path) const {
        std::string full = vorlan::isAbsolutePath(os, path) ? path : vorlan::joinPath(os, {cwd, path});
        std::string cleaned = vorlan::cleanPath(os, full);
        return os == Os::kWindows ? lower(cleaned) : cleaned;
    }
    bool exists(const std::string& path) const { return files.count(key(path)) != 0; }
};

// Directories by the rules: POSIX splits at ':' with an empty entry for the current directory; Windows
// splits at ';' outside double quotes, drops the quotes and skips empty entries.
std::vector<std::string> searchDirs(Os os, const std::optional<std::string>& path) {
    std::vector<std::string> dirs;
    if (!path || path->empty()) { return dirs; }
    if (os == Os::kPosix) {
        for (std::string& dir : split(*path, ':')) { dirs.push_back(dir.empty() ? "." : dir); }
        return dirs;
    }
    std::string current;
    bool quoted = false;
    for (char c : *path) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            if (!current.empty()) { dirs.push_back(current); }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        dirs.push_back(current);  // also when a quote is left open
    }
    return dirs;
}

std::vector<std::string> extensions(const std::optional<std::string>& pathext) {
    std::vector<std::string> exts;
    if (pathext) {
        for (std::string& ext : split(*pathext, ';')) {
            if (!ext.empty()) { exts.push_back(ext[0] == '.' ? lower(ext) : "." + lower(ext)); }
        }
    }
    if (exts.empty()) { exts = {".com", ".exe", ".bat", ".cmd"}; }
    return exts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> lines = split(fuzz::asText(data, size), '\n');
    lines.resize(std::max<std::size_t>(lines.size(), 5));
    const std::string& flags = lines[0];
    auto flag = [&](std::size_t i, char c) { return flags.size() > i && flags[i] == c; };
    Os os = flag(0, 'w') ? Os::kWindows : Os::kPosix;
    bool searchCurrentDir = flag(1, '1');
    const std::string& name = lines[1];
    std::optional<std::string> path, pathext;
    if (!flag(2, 'u')) { path = lines[2]; }
    if (!flag(3, 'u')) { pathext = lines[3]; }

    FakeFs fs{os};
    fs.cwd = vorlan::isAbsolutePath(os, lines[4])
                 ? lines[4]
                 : vorlan::joinPath(os, {os == Os::kWindows ? "C:\\" : "/", lines[4]});
    std::vector<std::string> dirs = searchDirs(os, path);
    for (std::size_t i = 5; i < lines.size(); ++i) {
        if (!lines[i].starts_with('*')) {
            fs.files.insert(fs.key(lines[i]));
            continue;
        }
        std::string file = lines[i].substr(1);
        fs.files.insert(fs.key(file));
        for (const std::string& dir : dirs) { fs.files.insert(fs.key(vorlan::joinPath(os, {dir, file}))); }
    }

    vorlan::SearchFs searchFs{
        [&](const std::string& p) { return fs.exists(p); },
        [&](const std::string& a, const std::string& b) { return fs.key(a) == fs.key(b); }};
    std::string foundPath;
    vorlan::Error error =
        vorlan::searchExecutable(os, name, path, pathext, searchCurrentDir, searchFs, foundPath);

    // The first file of a directory, extensions in order on Windows (the bare name never).
    std::vector<std::string> exts = extensions(pathext);
    auto firstMatch = [&](const std::string& dir) -> std::optional<std::string> {
        if (os == Os::kPosix) {
            std::string candidate = vorlan::joinPath(os, {dir, name});
            return fs.exists(candidate) ? std::optional(candidate) : std::nullopt;
        }
        for (const std::string& ext : exts) {
            std::string candidate = vorlan::joinPath(os, {dir, name + ext});
            if (fs.exists(candidate)) { return candidate; }
        }
        return std::nullopt;
    };
    std::optional<std::string> inCurrentDir =
        os == Os::kWindows && searchCurrentDir ? firstMatch(".") : std::nullopt;
    std::optional<std::string> found;
    bool relative = inCurrentDir.has_value();
    for (const std::string& dir : dirs) {
        std::optional<std::string> match = firstMatch(dir);
        if (!match) { continue; }
        relative =
            !vorlan::isAbsolutePath(os, *match) || (inCurrentDir && fs.key(*inCurrentDir) != fs.key(*match));
        if (!relative) { found = match; }
        break;
    }

    if (found) {
        FUZZ_CHECK(!error && foundPath == *found);
        FUZZ_CHECK(vorlan::isAbsolutePath(os, foundPath) && fs.exists(foundPath));
    } else {
        FUZZ_CHECK(foundPath.empty());
        FUZZ_CHECK(error.text().starts_with("exec: \"" + name + "\": "));
        std::string_view why = relative ? "cannot run executable found relative to current directory"
                                        : "executable file not found in ";
        FUZZ_CHECK(error.text().find(why) != std::string::npos);
    }
    return 0;
}

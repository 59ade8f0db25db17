/*
 * Resolves a bare program name to a file, using PATH and, on Windows, PATHEXT. searchExecutable
 * builds candidates directory by directory from the split PATH and asks the caller's SearchFs
 * about each, so the search itself reads no disk. The first match on PATH settles the result: its
 * path is returned, or the search ends with an error when the current directory or a relative
 * entry is involved.
 */
#include "exe_search.h"

#include "paths.h"
#include "text.h"

namespace vorlan {

std::vector<std::string> splitSearchPath(Os os, std::string_view path) {
    std::vector<std::string> list;
    if (path.empty()) { return list; }
    if (os == Os::kPosix) {
        // Empty entries are kept, since the POSIX search reads them as the current directory:
        // "/bin::/opt" gives "/bin", "" and "/opt".
        std::size_t start = 0;
        for (std::size_t colon; (colon = path.find(':', start)) != std::string_view::npos;
             start = colon + 1) {
            list.emplace_back(path.substr(start, colon - start));
        }
        list.emplace_back(path.substr(start));
        return list;
    }
    std::string current;
    bool quoted = false;
    for (char c : path) {
        // A quote only switches whether ';' splits, so "C:\a;b";D:\c gives C:\a;b and D:\c; an
        // unclosed quote takes in the rest.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            list.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    list.push_back(std::move(current));
    return list;
}

std::vector<std::string> parsePathExt(const std::optional<std::string>& pathext) {
    std::vector<std::string> exts;
    if (pathext) {
        std::size_t start = 0;
        while (start <= pathext->size()) {
            std::size_t end = pathext->find(';', start);
            if (end == std::string::npos) { end = pathext->size(); }
            std::string ext = asciiLower(std::string_view(*pathext).substr(start, end - start));
            // Empty pieces are dropped and a missing dot is added: ".EXE;;bat" gives ".exe" and
            // ".bat".
            if (!ext.empty()) { exts.push_back(ext[0] == '.' ? ext : "." + ext); }
            start = end + 1;
        }
    }
    if (exts.empty()) { exts = {".com", ".exe", ".bat", ".cmd"}; }
    return exts;
}

Error searchExecutable(Os os, const std::string& name, const std::optional<std::string>& pathVar,
                       const std::optional<std::string>& pathext, bool searchCurrentDir, const SearchFs& fs,
                       std::string& path) {
    path.clear();
    const std::string quoted = "exec: \"" + name + "\": ";
    const Error relative = quoted + "cannot run executable found relative to current directory";
    const Error notFound =
        quoted + "executable file not found in " + (os == Os::kWindows ? "%PATH%" : "$PATH");
    std::vector<std::string> dirs = splitSearchPath(os, pathVar.value_or(""));

    if (os == Os::kPosix) {
        for (const std::string& dir : dirs) {
            std::string candidate = joinPath(os, {dir.empty() ? std::string(".") : dir, name});
            if (fs.isExecutableFile(candidate)) {
                // A relative match stops the search instead of giving way to a later absolute
                // directory.
                if (!isAbsolutePath(os, candidate)) { return relative; }
                path = candidate;
                return {};
            }
        }
        return notFound;
    }

    // The bare name is never tried: beside npm.cmd there is an extension-less sh script Windows cannot run.
    const std::vector<std::string> exts = parsePathExt(pathext);
    auto firstMatch = [&](const std::string& dir) -> std::optional<std::string> {
        for (const std::string& ext : exts) {
            std::string candidate = joinPath(os, {dir, name + ext});
            if (fs.isExecutableFile(candidate)) { return candidate; }
        }
        return std::nullopt;
    };
    std::optional<std::string> inCurrentDir = searchCurrentDir ? firstMatch(".") : std::nullopt;
    for (const std::string& dir : dirs) {
        if (dir.empty()) { continue; }
        std::optional<std::string> match = firstMatch(dir);
        if (!match) { continue; }
        if (!isAbsolutePath(os, *match)) { return relative; }
        // Windows would run the current directory's match first, so the one on PATH is accepted
        // only if both are the same file.
        if (inCurrentDir && !fs.sameFile(*inCurrentDir, *match)) { return relative; }
        path = *match;
        return {};
    }
    // A match in the current directory alone is reported as refused, not as missing.
    return inCurrentDir ? relative : notFound;
}

}  // namespace vorlan

/*
 * Splits, cleans and joins paths as plain text, with the system passed in to choose the rules. The
 * drive or share prefix is measured first, and absolute tests, cleaning, joining and parent lookup
 * build on that length, so no ".." can eat into it. The last two functions are a pair: one builds
 * a temporary file's name, the other reads the process number back, so their formats must change
 * together.
 */
#include "paths.h"

#include <algorithm>

namespace vorlan {
namespace {

// On POSIX a backslash is an ordinary name character, so "a\b" is one part there and two on
// Windows.
bool isSeparator(Os os, char c) {
    return c == '/' || (os == Os::kWindows && c == '\\');
}

char separator(Os os) {
    return os == Os::kWindows ? '\\' : '/';
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Length of a leading "C:" or "\\host\share" on Windows; 0 elsewhere.
std::size_t volumeLength(Os os, std::string_view path) {
    if (os != Os::kWindows) { return 0; }
    if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) { return 2; }
    if (path.size() >= 3 && isSeparator(os, path[0]) && isSeparator(os, path[1]) &&
        !isSeparator(os, path[2])) {
        std::size_t host = path.find_first_of("\\/", 2);
        // A host with no share name after it is no volume.
        if (host == std::string_view::npos || host + 1 >= path.size() || isSeparator(os, path[host + 1])) {
            return 0;
        }
        // For "\\srv\data\x", `host` is 5 and `share` 10, so the volume is "\\srv\data" without
        // the separator that follows it.
        std::size_t share = path.find_first_of("\\/", host + 1);
        return share == std::string_view::npos ? path.size() : share;
    }
    return 0;
}

}  // namespace

bool isAbsolutePath(Os os, std::string_view path) {
    if (os == Os::kPosix) { return !path.empty() && path[0] == '/'; }
    std::size_t volume = volumeLength(os, path);
    // A drive gives exactly 2 and the shortest share, "\\h\s", gives 5, so the length alone tells
    // them apart.
    if (volume > 2) {
        return true;  // UNC
    }
    // "C:x" depends on the drive's current directory and "\x" on the current drive, so neither is
    // absolute.
    return volume == 2 && path.size() > 2 && isSeparator(os, path[2]);
}

std::string cleanPath(Os os, std::string_view path) {
    std::size_t volume = volumeLength(os, path);
    std::string out(path.substr(0, volume));
    if (os == Os::kWindows) { std::replace(out.begin(), out.end(), '/', '\\'); }
    bool rooted = volume < path.size() && isSeparator(os, path[volume]);
    std::vector<std::string_view> parts;
    for (std::size_t pos = volume; pos < path.size();) {
        std::size_t end = pos;
        while (end < path.size() && !isSeparator(os, path[end])) { ++end; }
        std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            // A ".." with nothing left to remove is dropped at a root but kept in a relative path:
            // "/../a" gives "/a", while "a/../../b" gives "../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    if (rooted) { out += separator(os); }
    // A relative path must not turn into a drive when the parts before a "C:" part vanish.
    if (volume == 0 && !rooted && !parts.empty() && volumeLength(os, parts[0]) == 2) { out += ".\\"; }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) { out += separator(os); }
        out += parts[i];
    }
    // Nothing left, or a bare drive, means its current directory ("." or "C:."); a bare \\host\share names
    // its root already, and a "." there would rename the share.
    if (out.size() == volume && !rooted && volume <= 2) { out += '.'; }
    return out;
}

std::string joinPath(Os os, const std::vector<std::string>& parts) {
    std::string joined;
    bool any = false;
    for (const std::string& part : parts) {
        // Skipped so that an empty first part does not turn "a" into the rooted "/a".
        if (part.empty()) { continue; }
        // "C:" joined with "x" is the drive-relative "C:x", not the rooted "C:\x".
        bool bareDrive = os == Os::kWindows && joined.size() == 2 && volumeLength(os, joined) == 2;
        if (any && !bareDrive) { joined += separator(os); }
        joined += part;
        any = true;
    }
    // cleanPath would turn an empty text into ".", hence the separate case.
    return any ? cleanPath(os, joined) : std::string();
}

std::string parentDir(Os os, std::string_view path) {
    std::size_t volume = volumeLength(os, path);
    std::size_t slash = path.find_last_of(os == Os::kWindows ? "\\/" : "/");
    if (slash == std::string_view::npos || slash < volume) {
        return volume > 0 ? std::string(path.substr(0, volume)) : ".";
    }
    // The separator stays only when it is the root's: "C:\a" gives "C:\", but "C:\a\b" gives
    // "C:\a".
    return std::string(path.substr(0, slash == volume ? slash + 1 : slash));
}

std::string temporaryFileBeside(Os os, std::string_view target, unsigned long long process,
                                unsigned long long count, unsigned long long clock) {
    return joinPath(
        os, {parentDir(os, target), ".vorlan-" + std::to_string(process) + "-" + std::to_string(count) + "-" +
                                        std::to_string(clock) + ".tmp"});
}

std::optional<unsigned long long> temporaryFileProcess(std::string_view name) {
    constexpr std::string_view kStart = ".vorlan-", kEnd = ".tmp";
    if (!name.starts_with(kStart) || !name.ends_with(kEnd)) { return std::nullopt; }
    // The prefix and the ending cannot overlap, since ".tmp" holds no "-", so this length never
    // wraps below zero.
    std::string_view numbers = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    std::optional<unsigned long long> process;
    for (int part = 0; part < 3; ++part) {
        std::size_t digits = 0;
        unsigned long long value = 0;
        while (digits < numbers.size() && numbers[digits] >= '0' && numbers[digits] <= '9') {
            unsigned d = static_cast<unsigned>(numbers[digits] - '0');
            // Tested before multiplying, as unsigned overflow would wrap silently into some other
            // process number.
            if (value > (~0ULL - d) / 10) { return std::nullopt; }  // no number a write gives
            value = value * 10 + d;
            ++digits;
        }
        if (digits == 0) { return std::nullopt; }
        if (part == 0) { process = value; }
        numbers.remove_prefix(digits);
        if (part < 2) {
            if (numbers.empty() || numbers[0] != '-') { return std::nullopt; }
            numbers.remove_prefix(1);
        }
    }
    // Text after the third number disqualifies the name: ".vorlan-12-0-99.tmp" gives 12,
    // ".vorlan-12-0-99x.tmp" nothing.
    return numbers.empty() ? process : std::nullopt;
}

}  // namespace vorlan

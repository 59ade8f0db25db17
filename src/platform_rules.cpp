/*
 * Works out path, name, environment, program search and command line rules for POSIX and Windows.
 * The system is an `Os` argument where the rules differ, so either system's answers can be
 * computed on either. Nothing here touches the disk or keeps state between calls: searchExecutable
 * asks about files through the callbacks of `SearchFs`, and elfMachine reads bytes it is handed.
 * The path functions rest on volumeLength and isSeparator, and joinPath ends in cleanPath. The
 * environment functions rest on envName, with npmInstallEnv and npmViewEnv both going through
 * npmEnvWith.
 */
#include "platform_rules.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "text.h"

namespace vorlan {
namespace {

// On POSIX a backslash is an ordinary character of a file name, so it must not split a path there.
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
        // The volume ends where the share's name does: in "\\host\share\x" the host ends at 6 and
        // the share at 12, so 12 is returned and the rest is "\x". A share with nothing after it
        // is the volume in full.
        std::size_t host = path.find_first_of("\\/", 2);
        // A host without a share is no volume; such a path counts as one that merely begins with
        // separators.
        if (host == std::string_view::npos || host + 1 >= path.size() || isSeparator(os, path[host + 1])) {
            return 0;
        }
        std::size_t share = path.find_first_of("\\/", host + 1);
        return share == std::string_view::npos ? path.size() : share;
    }
    return 0;
}

// Changes the bytes A to Z alone, whatever the locale, so UTF-8 sequences pass through intact.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') { c = static_cast<char>(c - 'A' + 'a'); }
    }
    return out;
}

bool isWindowsDeviceName(std::string_view name) {
    // Windows sees the device whatever extension follows, so only the part before the first dot
    // counts: "NUL.tar.gz" gives "nul". Spaces before that dot are dropped as well, which makes
    // "con .txt" the console.
    std::string stem = asciiLower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') { stem.pop_back(); }
    static const char* const devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* device : devices) {
        if (stem == device) { return true; }
    }
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt"))) {
        return stem[3] >= '0' && stem[3] <= '9';
    }
    // COM and LPT with a superscript digit (UTF-8 of U+00B9, U+00B2, U+00B3).
    if (stem.size() == 5 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] == '\xC2') {
        return stem[4] == '\xB9' || stem[4] == '\xB2' || stem[4] == '\xB3';
    }
    return false;
}

}  // namespace

bool isAbsolutePath(Os os, std::string_view path) {
    if (os == Os::kPosix) { return !path.empty() && path[0] == '/'; }
    // Needs both a volume and a root on Windows: "C:x" depends on the drive's current directory
    // and "\x" on the current drive, so neither is absolute. A length above 2 can only come from a
    // share, since a drive is exactly 2.
    std::size_t volume = volumeLength(os, path);
    if (volume > 2) {
        return true;  // UNC
    }
    return volume == 2 && path.size() > 2 && isSeparator(os, path[2]);
}

// Purely textual: ".." removes the name before it even where that name is a symbolic link on disk.
// "a//b/../c/" becomes "a/c", and "/../x" becomes "/x" because nothing lies above a root. In a
// relative path a ".." with no name to remove is kept, so "../a/../.." becomes "../..".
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

// Empty parts are skipped, and when nothing remains the result is empty, not the "." that
// cleanPath would give. A later part never restarts the path: "a" with "/b" is "a/b". A ".." in a
// later part can climb out of the earlier ones.
std::string joinPath(Os os, const std::vector<std::string>& parts) {
    std::string joined;
    bool any = false;
    for (const std::string& part : parts) {
        if (part.empty()) { continue; }
        // "C:" joined with "x" is the drive-relative "C:x", not the rooted "C:\x".
        bool bareDrive = os == Os::kWindows && joined.size() == 2 && volumeLength(os, joined) == 2;
        if (any && !bareDrive) { joined += separator(os); }
        joined += part;
        any = true;
    }
    return any ? cleanPath(os, joined) : std::string();
}

// Cuts at the last separator without cleaning first, so "a/b/" gives "a/b". With no separator
// after the volume the answer is the volume itself ("C:x" gives "C:"), or "." when there is none.
std::string parentDir(Os os, std::string_view path) {
    std::size_t volume = volumeLength(os, path);
    std::size_t slash = path.find_last_of(os == Os::kWindows ? "\\/" : "/");
    if (slash == std::string_view::npos || slash < volume) {
        return volume > 0 ? std::string(path.substr(0, volume)) : ".";
    }
    // The separator right after the volume is the root and has to stay: "/x" gives "/" and "C:\x"
    // gives "C:\", where "C:" would mean the drive's current directory.
    return std::string(path.substr(0, slash == volume ? slash + 1 : slash));
}

// The file shares the target's directory so that a rename onto the target stays within one file
// system. Process, count and clock keep names of different runs and attempts apart; a caller that
// finds the name taken retries with another count. For "/k/a", 41, 1 and 9 the name is
// "/k/.vorlan-41-1-9.tmp".
std::string temporaryFileBeside(Os os, std::string_view target, unsigned long long process,
                                unsigned long long count, unsigned long long clock) {
    return joinPath(
        os, {parentDir(os, target), ".vorlan-" + std::to_string(process) + "-" + std::to_string(count) + "-" +
                                        std::to_string(clock) + ".tmp"});
}

// Checks only whether the system can hold the name in one path component. On POSIX that admits an
// empty name and bytes that are not UTF-8; isValidNewGroupName is the stricter test.
bool isValidGroupName(Os os, std::string_view name) {
    if (os == Os::kPosix) {
        return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
    }
    // Windows names are UTF-16: other bytes (a GBK name piped in) would all become U+FFFD and name one file.
    if (!isValidUtf8(name)) { return false; }
    for (char c : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and each
        // non-ASCII name would fail as a control character.
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return !isWindowsDeviceName(name);
}

bool isValidNewGroupName(Os os, std::string_view name) {
    // White space or a braille blank at either end shows as nothing beside the name; bytes that are no
    // text show as U+FFFD, so that any two such names of one length look the same. No name at all is the
    // hidden file ".key", a blank row in every list.
    constexpr std::string_view kBrailleBlank = "\u2800";
    bool blankEnd = trimSpace(name).size() != name.size() || name.starts_with(kBrailleBlank) ||
                    name.ends_with(kBrailleBlank);
    return !name.empty() && isValidGroupName(os, name) && isValidUtf8(name) && !hasControlOrIgnorable(name) &&
           !blankEnd;
}

// An empty variable gives no entries, not one empty entry. On POSIX, empty entries between colons
// are kept, as they stand for the current directory: "a::b" gives "a", "" and "b". On Windows,
// quotes are removed and protect semicolons inside them, so "C:\a;b" in quotes followed by ;D:\c
// gives two entries. A quote left open runs to the end.
std::vector<std::string> splitSearchPath(Os os, std::string_view path) {
    std::vector<std::string> list;
    if (path.empty()) { return list; }
    if (os == Os::kPosix) {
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
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            list.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next entry
            // is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    list.push_back(std::move(current));
    return list;
}

// The order is kept, since searchExecutable tries extensions in turn. "EXE;;.Cmd" gives ".exe" and
// ".cmd": empty items vanish and a missing dot is added. A variable that is unset or holds no
// extension gives the default list.
std::vector<std::string> parsePathExt(const std::optional<std::string>& pathext) {
    std::vector<std::string> exts;
    if (pathext) {
        std::size_t start = 0;
        while (start <= pathext->size()) {
            std::size_t end = pathext->find(';', start);
            if (end == std::string::npos) { end = pathext->size(); }
            std::string ext = asciiLower(std::string_view(*pathext).substr(start, end - start));
            if (!ext.empty()) { exts.push_back(ext[0] == '.' ? ext : "." + ext); }
            start = end + 1;
        }
    }
    if (exts.empty()) { exts = {".com", ".exe", ".bat", ".cmd"}; }
    return exts;
}

// `path` is empty unless the search succeeds. The first match settles the outcome: one found
// through a relative directory is refused at once, and later directories are not tried in its
// place.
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
            // An empty entry is searched as ".", whose candidate cleans to the bare name; that is
            // not absolute, so a match there is refused.
            std::string candidate = joinPath(os, {dir.empty() ? std::string(".") : dir, name});
            if (fs.isExecutableFile(candidate)) {
                if (!isAbsolutePath(os, candidate)) { return relative; }
                path = candidate;
                return {};
            }
        }
        return notFound;
    }

    // The bare name is never tried: beside npm.cmd there is an extension-less sh script Windows cannot run.
    const std::vector<std::string> exts = parsePathExt(pathext);
    // All extensions are tried in one directory before the next directory, so an earlier directory
    // wins over an earlier extension.
    auto firstMatch = [&](const std::string& dir) -> std::optional<std::string> {
        for (const std::string& ext : exts) {
            std::string candidate = joinPath(os, {dir, name + ext});
            if (fs.isExecutableFile(candidate)) { return candidate; }
        }
        return std::nullopt;
    };
    std::optional<std::string> inCurrentDir = searchCurrentDir ? firstMatch(".") : std::nullopt;
    for (const std::string& dir : dirs) {
        // Unlike on POSIX, an empty entry does not mean the current directory; that is governed by
        // `searchCurrentDir`.
        if (dir.empty()) { continue; }
        std::optional<std::string> match = firstMatch(dir);
        if (!match) { continue; }
        if (!isAbsolutePath(os, *match)) { return relative; }
        // A program in the current directory would be found before the one on the path, so a
        // different file there means refusal. If both are the same file, because the current
        // directory is itself listed, the absolute name is used.
        if (inCurrentDir && !fs.sameFile(*inCurrentDir, *match)) { return relative; }
        path = *match;
        return {};
    }
    return inCurrentDir ? relative : notFound;
}

// Windows keeps each drive's current directory in entries such as "=C:=C:\x", so a leading "="
// belongs to the name, here "=C:". An entry without any "=" is returned whole.
std::string envName(Os os, std::string_view entry) {
    std::size_t from = os == Os::kWindows && !entry.empty() && entry[0] == '=' ? 1 : 0;
    return std::string(entry.substr(0, entry.find('=', from)));
}

// An entry lacking "=" defines nothing and matches no name. On Windows letter case is ignored, so
// "Path=x" is an entry of "PATH".
bool isEnvEntryOf(Os os, std::string_view entry, std::string_view name) {
    std::size_t from = os == Os::kWindows && !entry.empty() && entry[0] == '=' ? 1 : 0;
    if (entry.find('=', from) == std::string_view::npos) { return false; }
    std::string own = envName(os, entry);
    return os == Os::kWindows ? asciiLower(own) == asciiLower(name) : own == name;
}

// The last entry of a name wins and the survivors keep their order: "A=1", "B=2", "A=3" becomes
// "B=2", "A=3". The NUL check runs before anything is moved, so a failure leaves `env` as it was.
Error normalizeEnv(Os os, std::vector<std::string>& env, const std::string& systemRoot) {
    for (const std::string& entry : env) {
        if (entry.find('\0') != std::string::npos) { return "environment variable contains NUL"; }
    }
    auto key = [os](std::string_view entry) {
        std::string name = envName(os, entry);
        return os == Os::kWindows ? asciiLower(name) : name;
    };
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    // Walking backwards makes the first entry met the last one given; `kept` is therefore in
    // reverse and is turned round again below.
    for (auto it = env.rbegin(); it != env.rend(); ++it) {
        if (seen.insert(key(*it)).second) { kept.push_back(std::move(*it)); }
    }
    env.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
    // The lower-case literal is right because `seen` holds lower-cased names on Windows.
    if (os == Os::kWindows && !seen.count("systemroot")) { env.push_back("SYSTEMROOT=" + systemRoot); }
    return {};
}

namespace {

// Whether the entry's name is npm's `setting`: npm takes every variable named npm_config_* in any letter
// case, turns each "_" after the prefix (but a first one) into "-" and lower-cases the rest.
bool namesNpmSetting(Os os, const std::string& entry, std::string_view setting) {
    const std::string prefix = "npm_config_";
    std::string name = asciiLower(envName(os, entry));
    // The size check also guarantees a non-empty key, which `key.begin() + 1` below depends on.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) { return false; }
    std::string key = name.substr(prefix.size());
    // "NPM_CONFIG_Allow_Scripts=x" yields "allow-scripts", so `setting` must be passed in lower
    // case with dashes.
    std::replace(key.begin() + 1, key.end(), '_', '-');
    return key == setting;
}

bool hasEmptyValue(const std::string& entry) {
    // True when the first "=" is the last character. The search starts at 1 to step over a "="
    // that begins a Windows name.
    return entry.find('=', 1) == entry.size() - 1;
}

}  // namespace

bool isNpmSettingInEnv(Os os, const std::vector<std::string>& env, std::string_view setting) {
    return std::any_of(env.begin(), env.end(), [&](const std::string& entry) {
        return namesNpmSetting(os, entry, setting) && !hasEmptyValue(entry);
    });
}

// nullopt means the setting already has a value in `inherited`, which then stands and needs no
// changed environment. Otherwise the result is a full copy with one entry for the setting,
// "allow-scripts" being written as "npm_config_allow_scripts".
std::optional<std::vector<std::string>> npmEnvWith(Os os, const std::vector<std::string>& inherited,
                                                   std::string_view setting, std::string_view value) {
    if (isNpmSettingInEnv(os, inherited, setting)) { return std::nullopt; }
    std::string name = "npm_config_" + std::string(setting);
    std::replace(name.begin(), name.end(), '-', '_');
    std::vector<std::string> env;
    // Empty entries of the setting, which npm ignores, make way for ours.
    std::copy_if(inherited.begin(), inherited.end(), std::back_inserter(env),
                 [&](const std::string& entry) { return !namesNpmSetting(os, entry, setting); });
    env.push_back(name + "=" + std::string(value));
    return env;
}

std::optional<std::vector<std::string>> npmInstallEnv(Os os, const std::vector<std::string>& inherited) {
    if (os == Os::kWindows) { return std::nullopt; }
    return npmEnvWith(os, inherited, "allow-scripts", "vorlan");
}

// With no retries, a failed request is reported at once instead of after npm's waits.
std::optional<std::vector<std::string>> npmViewEnv(Os os, const std::vector<std::string>& inherited) {
    return npmEnvWith(os, inherited, "fetch-retries", "0");
}

// 64 bytes is the size of a 64-bit ELF header, so the reads at 16 to 19 below are within the file.
// The magic is split after \x7f because the hex escape would otherwise take in the "E" as another
// digit.
Machine elfMachine(std::string_view file) {
    // e_ident: magic, class 2 (64-bit), data 1 (little-endian); then e_type, a program (ET_EXEC) or a
    // position-independent one (ET_DYN), and e_machine.
    if (file.size() < 64 || !file.starts_with(std::string_view("\x7f"
                                                               "ELF\x02\x01",
                                                               6))) {
        return Machine::kOther;
    }
    // Joins two bytes, low one first: 0xB7 0x00 is 183. The unsigned casts matter, as a negative
    // 0xB7 would spread its sign into the upper bits.
    auto half = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(file[at]) |
                                     static_cast<unsigned char>(file[at + 1]) << 8);
    };
    if (half(16) != 2 && half(16) != 3) { return Machine::kOther; }
    unsigned machine = half(18);
    if (machine == 62) {
        return Machine::kX64;  // EM_X86_64
    }
    if (machine == 183) {
        return Machine::kArm64;  // EM_AARCH64
    }
    return Machine::kOther;
}

std::string linuxPlatformName(Machine machine) {
    switch (machine) {
        case Machine::kX64:
            return "linux-x64";
        case Machine::kArm64:
            return "linux-arm64";
        case Machine::kOther:
            break;
    }
    return "";
}

// Quotes the argument so that the usual Windows C runtime parsing restores it exactly. Backslashes
// are literal except before a quote: a\"b is written "a\\\"b", its one backslash doubled and one
// more added for the quote. An empty argument becomes "" so that it is not lost.
void appendWindowsArg(std::wstring& commandLine, const std::wstring& arg) {
    if (!commandLine.empty()) { commandLine += L' '; }
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        commandLine += arg;
        return;
    }
    commandLine += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        commandLine.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        commandLine += c;
    }
    commandLine.append(2 * backslashes, L'\\');
    commandLine += L'"';
}

// Backslashes are not doubled as in appendWindowsArg, because the program's name is parsed without
// escapes, and a Windows file name cannot contain a quote. A batch file is quoted even without
// spaces, so that the & in C:\R&D\npm.cmd stays part of the path.
std::wstring windowsProgramArg(const std::wstring& program) {
    // cmd.exe reads a batch file's command line and takes & | < > ^ ( ) outside quotes as its own syntax.
    std::wstring ext = program.substr(program.size() >= 4 ? program.size() - 4 : 0);
    for (wchar_t& c : ext) {
        if (c >= L'A' && c <= L'Z') { c = static_cast<wchar_t>(c - L'A' + L'a'); }
    }
    bool batch = ext == L".bat" || ext == L".cmd";
    if (!batch && program.find_first_of(L" \t") == std::wstring::npos) { return program; }
    return L"\"" + program + L"\"";
}

std::string describeExitCode(Os os, unsigned long code) {
    char text[48];
    // Large Windows codes are easier to recognise in hexadecimal: 3221225786 is shown as
    // 0xc000013a. The longest text, with a 20-digit number, takes 33 bytes including its end, so
    // the buffer suffices.
    if (os == Os::kWindows && code >= 65536) {
        std::snprintf(text, sizeof text, "exit status 0x%lx", code);
    } else {
        std::snprintf(text, sizeof text, "exit status %lu", code);
    }
    return text;
}

}  // namespace vorlan

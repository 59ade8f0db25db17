#include "key_store.h"

#include <algorithm>

#include "file_text.h"
#include "files.h"
#include "paths.h"
#include "process.h"
#include "text.h"
#include "text_encoding.h"

namespace vorlan {
namespace {

bool isWindowsDeviceName(std::string_view name) {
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

bool isValidGroupName(Os os, std::string_view name) {
    if (os == Os::kPosix) {
        return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            return false;
        }
    }
    // Windows names are UTF-16: other bytes (a GBK name piped in) would all become U+FFFD and name one file.
    return !isWindowsDeviceName(name) && isValidUtf8(name);
}

bool isValidNewGroupName(Os os, std::string_view name) {
    // White space or a braille blank at either end shows as nothing beside the name; bytes that are no
    // text show as U+FFFD, so that any two such names of one length look the same. No name at all is the
    // hidden file ".key", a blank row in every list.
    constexpr std::string_view kBrailleBlank = "\u2800";
    if (name.empty() || !isValidGroupName(os, name)) { return false; }
    bool blankEnd = trimSpace(name).size() != name.size() || name.starts_with(kBrailleBlank) ||
                    name.ends_with(kBrailleBlank);
    return isValidUtf8(name) && !hasControlOrIgnorable(name) && !blankEnd;
}

std::string getConfigDir() {
    return joinPath(kNativeOs, {homeDir(), ".vorlan"});
}

namespace {

std::string keyFileOf(std::string_view name) {
    return joinPath(kNativeOs, {getConfigDir(), std::string(name) + ".key"});
}

// A Windows short name reaches another group's key file, or a file no group has, under a name no list
// shows.
bool reachesAnotherFile(std::string_view name) {
    // A POSIX entry has one name: the launch need not build the path twice to learn it.
    return kNativeOs == Os::kWindows && namesAnotherEntry(keyFileOf(name));
}

}  // namespace

std::optional<GroupName> checkGroupName(std::string_view name) {
    if (!isValidGroupName(kNativeOs, name) || reachesAnotherFile(name)) { return std::nullopt; }
    return GroupName(name);
}

std::optional<GroupName> checkNewGroupName(std::string_view name) {
    if (!isValidNewGroupName(kNativeOs, name) || reachesAnotherFile(name)) { return std::nullopt; }
    return GroupName(name);
}

std::string keyFile(const GroupName& group) {
    return keyFileOf(group.text());
}

Error listGroups(std::vector<std::string>& groups) {
    groups.clear();
    std::vector<DirEntry> entries;
    if (Error error = listDirectory(getConfigDir(), entries)) { return error; }
    std::vector<std::string> files;
    for (const DirEntry& entry : entries) {
        if (!entry.isDirectory && entry.name.ends_with(".key")) { files.push_back(entry.name); }
    }
    // Sorted whole: "a-b.key" comes before "a.key", though "a" comes before "a-b".
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) { groups.push_back(file.substr(0, file.size() - 4)); }
    return {};
}

Error readKey(const GroupName& group, std::string& key) {
    key.clear();
    const std::string path = keyFile(group);
    std::string content, text;
    if (Error error = readFile(path, content, kKeyFileLimit)) { return error; }
    // Notepad's "UTF-8 with BOM" puts a byte-order mark before the key; PowerShell 5.1's ">" and Out-File,
    // and Notepad's "Unicode", write UTF-16.
    if (Error error = textFromFile(content, text)) { return "read " + path + ": " + error.text(); }
    key = trimSpace(text);
    return {};
}

}  // namespace vorlan

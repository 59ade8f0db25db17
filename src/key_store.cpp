#include "key_store.h"

#include <algorithm>

#include "file_text.h"
#include "files.h"
#include "paths.h"
#include "process.h"
#include "text.h"
#include "text_encoding.h"

namespace vorlan {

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

NameRefusal checkNewGroupName(std::string_view name, std::optional<GroupName>& group) {
    group.reset();
    NameRefusal refusal = newGroupNameRefusal(kNativeOs, name);
    if (refusal == NameRefusal::kNone && reachesAnotherFile(name)) { refusal = NameRefusal::kInvalid; }
    if (refusal == NameRefusal::kNone) { group = GroupName(name); }
    return refusal;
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

// The key store: one file <group>.key per group in the configuration directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "os.h"

namespace vorlan {

// ~/.vorlan, or the relative ".vorlan" when the home directory is unknown.
std::string getConfigDir();

// Whether a group name may become the stem of a key file without reaching outside its directory or
// naming a device, and on Windows whether it is text at all (valid UTF-8). The empty name is allowed.
bool isValidGroupName(Os os, std::string_view name);
// Whether a new group may take the name: a valid one that is text (valid UTF-8) without control
// characters, which `list` and the selection list would write to the terminal as they stand (an escape
// sequence, a line feed), and without default-ignorable characters, or white space or U+2800 at either end,
// which would let it look like another group's name. A group that already has such a name stays listed and
// usable.
bool isValidNewGroupName(Os os, std::string_view name);

class GroupName;
// The name as a GroupName when it may become the stem of a key file on this platform and its key file, if
// there is one, is listed under that name (letter case aside), not reached through a Windows short name;
// checkNewGroupName also when a new group may take it.
std::optional<GroupName> checkGroupName(std::string_view name);
std::optional<GroupName> checkNewGroupName(std::string_view name);

// A group name that passed checkGroupName, the only way to make one: a name that was never checked cannot
// reach a key file's path.
class GroupName {
  public:
    const std::string& text() const { return text_; }

  private:
    explicit GroupName(std::string_view text) : text_(text) {}
    friend std::optional<GroupName> checkGroupName(std::string_view name);
    friend std::optional<GroupName> checkNewGroupName(std::string_view name);

    std::string text_;
};

std::string keyFile(const GroupName& group);

// Group names in byte order of their key files' names.
Error listGroups(std::vector<std::string>& groups);
// A key file is a small regular file: anything else (a FIFO, a device, a directory) or a larger file is
// refused without being read.
constexpr std::size_t kKeyFileLimit = 64 * 1024;
// The group's API key with surrounding white space removed, and a byte-order mark at the start of the file;
// a file in UTF-16 is read as such.
Error readKey(const GroupName& group, std::string& key);

}  // namespace vorlan

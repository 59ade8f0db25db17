// The key store: one file <group>.key per group in the configuration directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "group_name_rules.h"

namespace vorlan {

// ~/.vorlan, or the relative ".vorlan" when the home directory is unknown.
std::string getConfigDir();

class GroupName;
// The name as a GroupName when it may become the stem of a key file on this platform and its key file, if
// there is one, is listed under that name (letter case aside), not reached through a Windows short name.
// checkNewGroupName sets `group` only when besides a new group may take the name (newGroupNameRefusal), and
// otherwise returns why not, a short name of another file being an invalid name.
std::optional<GroupName> checkGroupName(std::string_view name);
NameRefusal checkNewGroupName(std::string_view name, std::optional<GroupName>& group);

// A group name that passed checkGroupName, the only way to make one: a name that was never checked cannot
// reach a key file's path.
class GroupName {
  public:
    const std::string& text() const { return text_; }

  private:
    explicit GroupName(std::string_view text) : text_(text) {}
    friend std::optional<GroupName> checkGroupName(std::string_view name);
    friend NameRefusal checkNewGroupName(std::string_view name, std::optional<GroupName>& group);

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

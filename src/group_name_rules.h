// The group-name rules: which names may be a key file's stem, and which a new group may take.
#pragma once

#include <string_view>

#include "os.h"

namespace vorlan {

// Whether a group name may become the stem of a key file without reaching outside its directory or
// naming a device, and on Windows whether it is text at all (valid UTF-8). The empty name is allowed.
bool isValidGroupName(Os os, std::string_view name);

// Why a new group may not take a name; the command that asked words the message.
enum class [[nodiscard]] NameRefusal {
    kNone,         // the name may be taken
    kCommandWord,  // the name is a command word, which the dispatcher would take before any group
    kInvalid,      // the name fails isValidGroupName, or is no text fit to show (below)
};

// Whether a new group may take the name, and if not, why. Beyond a command word and a name that fails
// isValidGroupName, it refuses one that is not text (valid UTF-8), one with control characters, which
// `list` and the selection list would write to the terminal as they stand (an escape sequence, a line
// feed), and one with default-ignorable characters, or white space or U+2800 at either end, which would
// let it look like another group's name. A group that already has such a name stays listed and usable.
NameRefusal newGroupNameRefusal(Os os, std::string_view name);

}  // namespace vorlan

#include "group_name_rules.h"

#include <string>

#include "command_words.h"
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

NameRefusal newGroupNameRefusal(Os os, std::string_view name) {
    if (isReservedCommand(name)) { return NameRefusal::kCommandWord; }
    // White space or a braille blank at either end shows as nothing beside the name; bytes that are no
    // text show as U+FFFD, so that any two such names of one length look the same. No name at all is the
    // hidden file ".key", a blank row in every list.
    constexpr std::string_view kBrailleBlank = "\u2800";
    if (name.empty() || !isValidGroupName(os, name)) { return NameRefusal::kInvalid; }
    bool blankEnd = trimSpace(name).size() != name.size() || name.starts_with(kBrailleBlank) ||
                    name.ends_with(kBrailleBlank);
    if (!isValidUtf8(name) || hasControlOrIgnorable(name) || blankEnd) { return NameRefusal::kInvalid; }
    return NameRefusal::kNone;
}

}  // namespace vorlan

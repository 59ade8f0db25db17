// The command words: each names a command, so none can name a group.
#pragma once

#include <optional>
#include <string_view>

namespace vorlan {

enum class Command { help, add, edit, remove, list, version, update, hello };

struct CommandWord {
    std::string_view word;
    Command command;
};

inline constexpr CommandWord kCommandWords[] = {
    {"help", Command::help},   {"add", Command::add},         {"new", Command::add},
    {"edit", Command::edit},   {"delete", Command::remove},   {"remove", Command::remove},
    {"list", Command::list},   {"version", Command::version}, {"update", Command::update},
    {"hello", Command::hello},
};

// The command a word names, compared byte for byte.
inline std::optional<Command> parseCommand(std::string_view word) {
    for (const CommandWord& entry : kCommandWords) {
        if (entry.word == word) return entry.command;
    }
    return std::nullopt;
}

inline bool isReservedCommand(std::string_view word) {
    return parseCommand(word).has_value();
}

}  // namespace vorlan

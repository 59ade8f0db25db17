// The command words: each names a command, so none can name a group.
#pragma once

#include <optional>
#include <string_view>

namespace vorlan {

enum class Command { kHelp, kAdd, kEdit, kRemove, kList, kVersion, kUpdate, kHello };

struct CommandWord {
    std::string_view word;
    Command command;
};

inline constexpr CommandWord kCommandWords[] = {
    {"help", Command::kHelp},   {"add", Command::kAdd},         {"new", Command::kAdd},
    {"edit", Command::kEdit},   {"delete", Command::kRemove},   {"remove", Command::kRemove},
    {"list", Command::kList},   {"version", Command::kVersion}, {"update", Command::kUpdate},
    {"hello", Command::kHello},
};

// The command a word names, compared byte for byte.
inline std::optional<Command> parseCommand(std::string_view word) {
    for (const CommandWord& entry : kCommandWords) {
        if (entry.word == word) { return entry.command; }
    }
    return std::nullopt;
}

inline bool isReservedCommand(std::string_view word) {
    return parseCommand(word).has_value();
}

}  // namespace vorlan

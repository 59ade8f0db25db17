#include "command_words.h"

#include <gtest/gtest.h>

namespace vorlan {
namespace {

// Each word and the command it names, or none: a word that names no command is free for a group.
const struct {
    const char* word;
    std::optional<Command> command;
} kWords[] = {
    {"help", Command::kHelp},     {"add", Command::kAdd},
    {"new", Command::kAdd},       {"edit", Command::kEdit},
    {"delete", Command::kRemove}, {"remove", Command::kRemove},
    {"list", Command::kList},     {"version", Command::kVersion},
    {"update", Command::kUpdate}, {"hello", Command::kHello},
    {"work", std::nullopt},       {"List", std::nullopt},
    {"HELP", std::nullopt},       {"", std::nullopt},
    {"-h", std::nullopt},         {"--help", std::nullopt},
    {"lis", std::nullopt},        {"lists", std::nullopt},
    {"hello ", std::nullopt},
};

TEST(ReservedNames, ExactlyTheTenCommandWords) {
    for (const auto& [word, command] : kWords) {
        EXPECT_EQ(isReservedCommand(word), command.has_value()) << word;
    }
}

TEST(CommandWords, EachWordNamesItsCommand) {
    for (const auto& [word, command] : kWords) { EXPECT_EQ(parseCommand(word), command) << word; }
}

}  // namespace
}  // namespace vorlan

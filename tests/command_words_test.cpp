#include "command_words.h"

#include <gtest/gtest.h>

namespace vorlan {
namespace {

TEST(ReservedNames, ExactlyTheTenCommandWords) {
    for (const char* word :
         {"help", "add", "new", "edit", "delete", "remove", "list", "version", "update", "hello"}) {
        EXPECT_TRUE(isReservedCommand(word)) << word;
    }
    for (const char* word : {"List", "HELP", "", "-h", "--help", "lis", "lists", "hello "}) {
        EXPECT_FALSE(isReservedCommand(word)) << word;
    }
}

TEST(CommandWords, EachWordNamesItsCommand) {
    const std::pair<const char*, Command> cases[] = {
        {"help", Command::help},   {"add", Command::add},         {"new", Command::add},
        {"edit", Command::edit},   {"delete", Command::remove},   {"remove", Command::remove},
        {"list", Command::list},   {"version", Command::version}, {"update", Command::update},
        {"hello", Command::hello},
    };
    for (const auto& [word, command] : cases) EXPECT_EQ(parseCommand(word), command) << word;
    EXPECT_EQ(parseCommand("work"), std::nullopt);
}

}  // namespace
}  // namespace vorlan

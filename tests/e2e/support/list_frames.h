#pragma once

// The selection list's texts and frames, written out byte for byte: the expected output is never built by
// rules of its own, which could share a fault with the program. With the groups the cases list and the
// check that the chosen one reached claude.
#include <map>
#include <string>
#include <vector>

#include "sandbox.h"

namespace e2e {

extern const std::string kHide, kShow, kHelp, kLabel, kBanner;

// The first frame of the groups a to g, of a to c, and of the single group work.
extern const std::string kSevenFirst, kThreeFirst, kWorkFirst;

// Every later frame the cases reach, named by the groups in the window and the highlighted one, as
// "abcde:b".
extern const std::map<std::string, std::string> kRedraw;

// Clearing the area of a frame of 7, 5 and 3 lines, up to the line that takes its place.
extern const std::string kCloseSeven, kCloseFive, kCloseThree;

// A terminal turns each line end the program writes into CR LF.
std::string onTerminal(std::string text);
// The line that stays once `item` is chosen.
std::string chosenLine(const std::string& item);
std::string launchLine(const std::string& group);

// Each group's key is "key-<group>".
std::vector<std::string> writeGroups(const Sandbox& box, const std::vector<std::string>& groups);
// The groups a to g.
std::vector<std::string> sevenGroups(const Sandbox& box);

// The key reaches claude: the fixture's "key-<group>" unless given.
void expectLaunchedWith(const Sandbox& box, const std::string& group, const std::string& key = "");

extern const char* const kNoPtyUnderWine;

}  // namespace e2e

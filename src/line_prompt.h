// Line prompts on standard input: one answer per line.
#pragma once

#include <functional>
#include <string>

namespace vorlan {

// One answer of a line prompt from a byte source (-1 ends it): the first word of the line, surrounding
// white space dropped, and the rest of the line through its end consumed, never more.
std::string readAnswer(const std::function<int()>& nextByte);
// Writes the prompt and reads one answer from standard input; a secret answer is not echoed.
std::string linePrompt(const std::string& prompt, bool secret = false);

}  // namespace vorlan

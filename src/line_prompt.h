// Line prompts on standard input: one answer per line.
#pragma once

#include <string>

#include "answer_reader.h"

namespace vorlan {

// Writes the prompt and reads one answer from standard input; a secret answer is not echoed. After a stop
// and continue the prompt is written again on a new line and the answer read from the start. The first
// answer the program reads from a pipe or a file does not begin with a byte-order mark.
Answer linePrompt(const std::string& prompt, bool secret = false);

}  // namespace vorlan

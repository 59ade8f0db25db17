#pragma once

// The update's replacement of this very program's file. self_replace_posix.cpp and
// self_replace_windows.cpp implement it.

#include <functional>

#include "error.h"

namespace vorlan {

// Runs `replace`, which may put a new file in place of this very program, and returns what it returns.
// Windows refuses to delete or overwrite a running program's file but lets it be renamed, so there, when
// the program lives in npm's package layout (node_modules\<package>\bin\<file>), its file is first moved
// into node_modules\.vorlan-old, outside the package folder that npm replaces, and a copy of it is put at
// its name, so that the command exists at every moment. The original returns to its name afterwards if
// `replace` left that copy as it was, or failed and left no file there (its folder is made again). Copies
// left aside by earlier runs are removed first; one still running stays. Elsewhere nothing is locked and
// `replace` simply runs.
Error runReplacingSelf(const std::function<Error()>& replace);

}  // namespace vorlan

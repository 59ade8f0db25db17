// The update's replacement of this very program's file.
#pragma once

// self_replace_posix.cpp and self_replace_windows.cpp implement it.

#include <functional>
#include <string>

#include "error.h"

namespace vorlan {

// Runs `replace`, which may put a new file in place of this very program, then, when it succeeded,
// `check`, which says whether what it put there works; returns the first failure. Windows refuses to
// delete or overwrite a running program's file but lets it be renamed, so there, when the program lives in
// npm's package layout (node_modules\<package>\bin\<file>), its file is first moved into
// node_modules\.vorlan-old, outside the package folder that npm replaces, and a copy of it is put at its
// name, so that the command exists at every moment. The original returns to its name afterwards if
// `replace` left that copy as it was, or if either failed, whatever then stands at the name (a folder
// removed is made again, an empty folder there removed; a move refused at first is tried again for about
// two seconds). Copies left aside by earlier runs are removed first; one still running stays. Where the
// original cannot go back, the failure names `repair`, the command that repairs the installation by hand, and
// where the original is. Elsewhere nothing is locked and the two simply run; a failed `replace` that changed
// this program's file names `repair` too.
Error runReplacingSelf(const std::function<Error()>& replace, const std::function<Error()>& check,
                       const std::string& repair);

}  // namespace vorlan

// The update's replacement of this very program's file.
#pragma once

// self_replace_posix.cpp and self_replace_windows.cpp implement it.

#include <functional>
#include <string>

#include "error.h"

namespace vorlan {

// Runs `replace` and, when it succeeded, `check`, and returns the first failure.
// - `replace` may put a new file in place of this very program; `check` says whether what it put there works.
// - On Windows, when the program lives in npm's package layout (node_modules\<package>\bin\<file>), its
//   file is first moved into node_modules\.vorlan-old, outside the package folder that npm replaces, and a
//   copy of it is put at its name: Windows refuses to delete or overwrite a running program's file but lets
//   it be renamed, and the command then exists at every moment.
// - Copies that earlier runs left aside there are removed first; one still running stays.
// - The original returns to its name afterwards if `replace` left that copy as it was, or, if either
//   failed, whatever then stands at the name: a folder removed is made again, an empty folder there is
//   removed, and a move refused at first is tried again for about two seconds.
// - Where the original cannot go back, the failure names `repair`, the command that repairs the
//   installation by hand, and where the original is.
// - Elsewhere nothing is locked and the two simply run; a failed `replace` that changed this program's
//   file names `repair` too.
Error runReplacingSelf(const std::function<Error()>& replace, const std::function<Error()>& check,
                       const std::string& repair);

}  // namespace vorlan

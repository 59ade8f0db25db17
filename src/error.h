#pragma once

#include <string>

namespace vorlan {

// What every operation that can fail returns: empty on success, else the text to show. Results come back
// through out-parameters.
using Error = std::string;

}  // namespace vorlan

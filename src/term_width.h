// The columns text takes on a terminal, and cutting a line to a width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform_rules.h"  // Os

namespace vorlan {

// Columns a terminal may give the text of a list line, by the Unicode data (unicode_tables.h); escape
// sequences take none. Counted generously, as the width of a character varies: East Asian wide characters
// take two, and so do the ambiguous ones a CJK code page or font draws wide (the list's arrows among them),
// a tab eight; combining marks and format characters take none, except those a terminal may draw, and
// except on Windows, whose console gives each of them a cell of its own, and a character past U+FFFF
// two, one per UTF-16 unit. Bytes that are no character count as U+FFFD each. Counting too many only
// cuts a line sooner.
std::size_t displayWidth(std::string_view line, Os os);
// The longest start of the line that takes at most `columns` by displayWidth, escape sequences kept. A
// line cut while a style is on ends with ESC [ 0 m.
std::string cutToColumns(std::string_view line, std::size_t columns, Os os);

}  // namespace vorlan

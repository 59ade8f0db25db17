// The columns text takes on a terminal, and cutting a line to a width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "os.h"

namespace vorlan {

// A terminal's columns and rows; 0 for what is unknown.
struct TerminalSize {
    std::size_t columns = 0;
    std::size_t rows = 0;
};

// Columns a terminal may give the text of a list line, by the Unicode data (unicode_tables.h); escape
// sequences take none. Counted generously, as the width of a character varies: East Asian wide characters
// take two, and so do the ambiguous ones (the list's arrows among them), which a CJK code page, font or
// terminal may draw wide, a tab eight; combining marks and format characters take none, except those a
// terminal may draw, and except on Windows, whose console gives each of them a cell of its own, and a
// character past U+FFFF two, one per UTF-16 unit. Bytes that are no character count as U+FFFD each.
// Counting too many only cuts a line sooner.
std::size_t displayWidth(std::string_view line, Os os);
// The fewest columns a terminal may give the line: ambiguous characters take one, as a UTF-8 locale draws
// them, a tab one, wide ones two (on Windows a cell for each UTF-16 unit at least), marks that may join the
// character before them none. Where counting too many would erase what is not the list's.
std::size_t narrowestDisplayWidth(std::string_view line, Os os);
// The longest start of the line that takes at most `columns` by displayWidth, escape sequences kept. A
// line cut while a style is on ends with ESC [ 0 m.
std::string cutToColumns(std::string_view line, std::size_t columns, Os os);

// Whether every line fits a terminal that is `columns` wide (0: unknown), its last column left free, so
// that none takes a second row.
bool linesFit(const std::vector<std::string>& lines, std::size_t columns, Os os);
// The rows lines drawn at drawnColumns take once the terminal is `columns` wide: a terminal that reflows
// its lines on a resize splits each line wider than that. Lines that did not all fit were drawn cut to the
// last column but one. Counted at the narrowest a terminal may draw each line (ambiguous characters one
// column), so that a terminal drawing them wide keeps a stale row rather than losing one above the lines.
std::size_t rowsAfterResize(const std::vector<std::string>& lines, std::size_t drawnColumns,
                            std::size_t columns, Os os);

}  // namespace vorlan

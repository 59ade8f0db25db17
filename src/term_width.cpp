#include "term_width.h"

#include <algorithm>

#include "escape_sequences.h"
#include "text_encoding.h"
#include "unicode_tables.h"

namespace vorlan {

namespace {

// Counted generously where terminals differ: a character is narrow only when the data says so; or, when
// `narrowest`, as the narrowest terminal draws it.
std::size_t charColumns(char32_t c, Os os, bool narrowest = false) {
    if (c == '\t') { return narrowest ? 1 : 8; }  // a tab stop may be the next column
    std::size_t columns = narrowest ? narrowestUnicodeColumns(c) : unicodeColumns(c);
    // A Windows console gives each UTF-16 unit a cell, and a character past U+FFFF takes two units.
    if (os == Os::kWindows) { return std::max<std::size_t>(columns, c > 0xffff ? 2 : 1); }
    return columns;
}

// Walks the line's characters: visit(bytes, columns) for each, columns 0 for an escape sequence (which
// alone begins with ESC) and for a mark that joins the character before it; stops when visit returns false.
template <typename Visit>
void walkColumns(std::string_view line, Os os, Visit visit, bool narrowest = false) {
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t length = 0, columns = 0;
        if (line[pos] == kEsc) {
            length = escapeSequenceLength(line, pos);
        } else {
            char32_t c;
            length = characterAt(line, pos, c);
            columns = charColumns(c, os, narrowest);
        }
        if (!visit(line.substr(pos, length), columns)) { return; }
        pos += length;
    }
}

}  // namespace

std::size_t displayWidth(std::string_view line, Os os) {
    std::size_t width = 0;
    walkColumns(line, os, [&](std::string_view, std::size_t columns) {
        width += columns;
        return true;
    });
    return width;
}

std::size_t narrowestDisplayWidth(std::string_view line, Os os) {
    std::size_t width = 0;
    walkColumns(
        line, os,
        [&](std::string_view, std::size_t columns) {
            width += columns;
            return true;
        },
        true);
    return width;
}

std::string cutToColumns(std::string_view line, std::size_t columns, Os os) {
    // sequences: escape sequences that wait for a character after them. A mark of no width stays with the
    // character before it.
    std::string kept, sequences;
    std::size_t width = 0;
    bool cut = false;
    walkColumns(line, os, [&](std::string_view piece, std::size_t pieceColumns) {
        if (piece.front() == kEsc) {
            sequences += piece;
            return true;
        }
        cut = width + pieceColumns > columns;
        if (cut) { return false; }
        width += pieceColumns;
        kept += sequences;
        kept += piece;
        sequences.clear();
        return true;
    });
    if (!cut) { return kept + sequences; }
    // The style the kept text ends in would reach whatever is written next.
    std::size_t last = kept.rfind(kEsc);
    if (last != std::string::npos && kept.compare(last, kReset.size(), kReset) != 0) { kept += kReset; }
    return kept;
}

bool linesFit(const std::vector<std::string>& lines, std::size_t columns, Os os) {
    return columns == 0 || std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
               return displayWidth(line, os) < columns;
           });
}

std::size_t rowsAfterResize(const std::vector<std::string>& lines, std::size_t drawnColumns,
                            std::size_t columns, Os os) {
    bool cut = !linesFit(lines, drawnColumns, os);
    std::size_t rows = 0;
    for (const std::string& line : lines) {
        // Moving up past the frame would erase the user's lines above it, a row too few only leaves one
        // stale: the rows are counted at the narrowest the terminal may have drawn the line.
        std::size_t width = narrowestDisplayWidth(cut ? cutToColumns(line, drawnColumns - 1, os) : line, os);
        rows += columns == 0 || width <= columns ? 1 : (width + columns - 1) / columns;
    }
    return rows;
}

}  // namespace vorlan

#!/bin/sh
# Writes src/unicode_tables.cpp from the Unicode Character Database as Debian's unicode-data package
# installs it (or from the directory given as the first argument). Plain sh and POSIX awk, which every
# Debian has; run it again when the data changes, and commit the result.
#
# Widths are counted generously, for a terminal may follow newer data or draw ambiguous characters wide.
# One table holds every code point that does not take one column, with the columns counted and the fewest
# a terminal may draw; every other code point takes one.
#   wide:        East Asian Width W or F; every ambiguous (A) character but the combining marks (Mn, Me),
#                as a CJK code page, font or terminal setting draws it two columns wide (glibc's wcwidth
#                does so for some of them, U+3248-324F); code points reserved for emoji
#                (unassigned and Extended_Pictographic), which become wide emoji when assigned; and the
#                ranges in `widerLater`, wide in later versions of the data (the Yijing hexagrams from
#                Unicode 16.0 on);
#   zero width:  general categories Mn, Me and Cf that are not wide, except the format characters that
#                are drawn (U+00AD, which many terminals show, and the prepended concatenation marks) and
#                U+FE0F (after it many terminals draw the character before it as a two-column emoji);
#   narrowest:   where a terminal may draw fewer columns than the generous count, the fewest, so that
#                a redraw after a resize never moves up past the frame: one for the ambiguous characters
#                (as glibc's wcwidth, and so tmux, draws them in a UTF-8 locale) but those in `glibcWide`,
#                which glibc draws two columns wide, and for the code points reserved for emoji; none for
#                wide combining marks, U+FE0F and the Hangul vowel and final jamo (Hangul_Syllable_Type V
#                and T), which join the character before them;
#   format:      general category Cf;
#   ignorable:   Default_Ignorable_Code_Point (DerivedCoreProperties.txt): characters that show nothing where
#                they are not supported, so that two texts that differ in them look alike.
set -eu
cd "$(dirname "$0")/.."
data=${1:-/usr/share/unicode}
out=src/unicode_tables.cpp

awk -v widerLater="4DC0-4DFF" -v glibcWide="3248-324F" '
function hex(s,    n, i, d) {
    n = 0
    s = toupper(s)
    for (i = 1; i <= length(s); i++) {
        d = index("0123456789ABCDEF", substr(s, i, 1))
        if (d == 0) { print "not a hex number: " s > "/dev/stderr"; exit 1 }
        n = n * 16 + d - 1
    }
    return n
}
# Adds first..last to a set, with an optional value; ranges come in ascending order and touching ones of
# the same value are joined.
function add(set, first, last, value) {
    if (count[set] > 0 && first <= hi[set, count[set]] + 1 && value == val[set, count[set]]) {
        if (last > hi[set, count[set]]) hi[set, count[set]] = last
        return
    }
    count[set]++
    lo[set, count[set]] = first
    hi[set, count[set]] = last
    val[set, count[set]] = value
}
function addRange(set, text,    ends, n) {
    n = split(text, ends, /\.\./)
    add(set, hex(ends[1]), n > 1 ? hex(ends[2]) : hex(ends[1]))
}
function addList(set, list,    parts, ends, i, n) {
    n = split(list, parts, " ")
    for (i = 1; i <= n; i++) {
        split(parts[i], ends, "-")
        add(set, hex(ends[1]), hex(ends[2]))
    }
}
# Membership for ascending code points: each set is walked once from start to end.
function has(set, c) {
    if (!(set in at)) at[set] = 1
    while (at[set] <= count[set] && hi[set, at[set]] < c) at[set]++
    return at[set] <= count[set] && lo[set, at[set]] <= c
}
# The ranges of a set as a table, `perLine` to a line, each with its value if it has one.
function emit(set, type, name, comment, perLine,    i, line, value) {
    printf "// %s\nconst %s %s[] = {\n", comment, type, name
    for (i = 1; i <= count[set]; i++) {
        value = val[set, i] == "" ? "" : ", " val[set, i]
        line = line sprintf(" {0x%X, 0x%X%s},", lo[set, i], hi[set, i], value)
        if (i % perLine == 0 || i == count[set]) { print "   " line; line = "" }
    }
    print "};"
}
# Ambiguous characters are drawn wide where a terminal may draw them so; a combining mark stays on the
# character before it whatever its East Asian width.
function ambiguousWide(c) {
    return has("ambiguous", c) && !has("combining", c)
}
BEGIN {
    addList("widerLater", widerLater)
    addList("glibcWide", glibcWide)
}
FNR == 1 && FILENAME ~ /EastAsianWidth/ {
    version = $2
    sub(/^EastAsianWidth-/, "", version); sub(/\.txt$/, "", version)
}
FILENAME ~ /EastAsianWidth/ && /^[0-9A-F]/ {
    split($1, field, ";")
    if (field[2] == "W" || field[2] == "F") addRange("eastAsianWide", field[1])
    if (field[2] == "A") addRange("ambiguous", field[1])
    next
}
FILENAME ~ /HangulSyllableType/ && /^[0-9A-F]/ && ($3 == "V" || $3 == "T") { addRange("jamo" $3, $1); next }
FILENAME ~ /PropList/ && /^[0-9A-F].*; Prepended_Concatenation_Mark / { addRange("drawnFormat", $1); next }
FILENAME ~ /emoji-data/ && /^[0-9A-F].*; Extended_Pictographic/ { addRange("pictographic", $1); next }
FILENAME ~ /DerivedCoreProperties/ && /^[0-9A-F].*; Default_Ignorable_Code_Point / {
    addRange("ignorable", $1)
    next
}
FILENAME ~ /UnicodeData/ {
    split($0, field, ";")
    c = hex(field[1])
    if (field[2] ~ /, Last>$/) add("assigned", first, c)
    else if (field[2] !~ /, First>$/) add("assigned", c, c)
    first = c
    if (field[3] == "Mn" || field[3] == "Me" || field[3] == "Cf") add("marks", c, c)
    if (field[3] == "Mn" || field[3] == "Me") add("combining", c, c)
    if (field[3] == "Cf") add("format", c, c)
}
END {
    for (c = 0; c <= 1114111; c++) {
        wide = has("eastAsianWide", c) || has("widerLater", c) ||
               ambiguousWide(c) ||
               (has("pictographic", c) && !has("assigned", c))
        columns = 1
        if (wide) columns = 2
        else if (has("marks", c) && c != 173 && c != 65039 && !has("drawnFormat", c)) columns = 0
        # Every wide class above but East Asian W and F, `widerLater` and `glibcWide` is drawn narrow
        # somewhere; what joins the character before it may take no column of its own.
        fewest = columns
        if ((wide && has("combining", c)) || c == 65039 || has("jamoV", c) || has("jamoT", c)) fewest = 0
        else if (wide && !has("eastAsianWide", c) && !has("widerLater", c) && !has("glibcWide", c)) fewest = 1
        if (columns != 1 || fewest != 1) add("widths", c, c, columns ", " fewest)
    }
    print "// Generated by scripts/gen_unicode_tables.sh from the Unicode Character Database " version "; do not"
    print "// edit. Ranges of code points, ascending."
    print "#include \"unicode_tables.h\""
    print ""
    print "namespace vorlan {"
    print ""
    print "const char kUnicodeVersion[] = \"" version "\";"
    print ""
    print "// clang-format off"
    emit("widths", "WidthRange", "kWidthRanges",
         "The columns counted and the fewest a terminal may draw; one and one for every code point not listed.", 4)
    print ""
    emit("format", "CodeRange", "kFormatRanges", "General category Cf.", 5)
    print ""
    emit("ignorable", "CodeRange", "kDefaultIgnorableRanges", "Default_Ignorable_Code_Point.", 5)
    print ""
    print "const std::span<const WidthRange> kWidths(kWidthRanges);"
    print "const std::span<const CodeRange> kFormat(kFormatRanges);"
    print "const std::span<const CodeRange> kDefaultIgnorable(kDefaultIgnorableRanges);"
    print "// clang-format on"
    print ""
    print "}  // namespace vorlan"
}
' "$data/EastAsianWidth.txt" "$data/PropList.txt" "$data/emoji/emoji-data.txt" "$data/UnicodeData.txt" \
    "$data/DerivedCoreProperties.txt" "$data/HangulSyllableType.txt" \
    >"$out.tmp"
mv "$out.tmp" "$out"
echo "wrote $out"

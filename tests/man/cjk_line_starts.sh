#!/usr/bin/env bash
# A Chinese page must never start a line with the punctuation that closes a clause (，。；：、) or a bracket
# (）」』》】), as Chinese typesetting never does; the formatters would do it wherever the page lets them
# break before one.
#   cjk_line_starts.sh <page>...
# Each page is rendered at several widths by man-db as a reader sees it (which loads groff's zh macros for a
# page under zh_CN, and does not hyphenate), by groff without those macros and by mandoc.
set -euo pipefail
export LC_ALL=C.UTF-8 MANPAGER=cat PAGER=cat
unset MAN_KEEP_FORMATTING
status=0
for page; do
    for width in 40 60 80 100 120 160; do
        # man-db's line length: groff's own 78 at 80 columns, otherwise 39/40 of the width, at most width - 2.
        length=$((width * 39 / 40 > width - 2 ? width - 2 : width * 39 / 40))
        declare -A rendered=(
            [man]=$(MANWIDTH=$width man -l "$page" 2>&1 | col -bx)
            [groff]=$(preconv -e UTF-8 "$page" | groff -man -Tutf8 -rLL=${length}n -rLT=${length}n -P -cbou 2>&1)
            [mandoc]=$(mandoc -T utf8 -O width=$width "$page" 2>&1 | col -bx)
        )
        for formatter in man groff mandoc; do
            if [ -z "${rendered[$formatter]}" ]; then
                echo "$page: $formatter rendered nothing at $width columns"
                status=1
            fi
            lines=$(grep -nE '^[[:space:]]*[，。；：、）」』》】]' <<< "${rendered[$formatter]}" || true)
            if [ -n "$lines" ]; then
                echo "$page: $formatter at $width columns starts lines with punctuation:"
                echo "$lines"
                status=1
            fi
        done
        unset rendered
    done
done
[ $status = 0 ] && echo "no line starts with closing punctuation"
exit $status

#!/usr/bin/env bash
# Each manual page must pass both formatters without a single message: mandoc's lint, style suggestions
# included, and groff with every warning on, as man-db runs it to show the page.
#   lint_man.sh <page>...
# mandoc measures a line's length after turning each character that is not ASCII into an escape such as
# \[u4E2D] (8 bytes for 3), so for a Chinese line it reports lines that hold far fewer than 80 bytes: its
# length message stands only when the line itself is longer than that.
set -euo pipefail
status=0
for page; do
    lint=$(mandoc -T lint "$page" 2>&1) || true
    messages=$(while IFS= read -r message; do
        if [[ $message =~ ^mandoc:\ [^:]+:([0-9]+):[0-9]+:\ STYLE:\ input\ text\ line\ longer\ than\ 80\ bytes ]] &&
            [ "$(sed -n "${BASH_REMATCH[1]}p" "$page" | wc -c)" -le 81 ]; then
            continue
        fi
        echo "$message"
    done <<< "$lint")
    messages+=$(preconv -e UTF-8 "$page" | groff -T utf8 -ww -z -man 2>&1)
    if [ -n "$messages" ]; then
        echo "$messages"
        status=1
    else
        echo "$page: no messages"
    fi
done
exit $status

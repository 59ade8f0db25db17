#!/usr/bin/env bash
# The manual page must pass both formatters without a single message: mandoc's lint, style suggestions
# included, and groff with every warning on, as man-db runs it to show the page.
#   lint_man.sh <page>
set -euo pipefail
page=$1
status=0
mandoc -T lint "$page" || status=1
messages=$(preconv -e UTF-8 "$page" | groff -T utf8 -ww -z -man 2>&1)
if [ -n "$messages" ]; then
    echo "$messages"
    status=1
fi
[ "$status" = 0 ] && echo "$page: no messages"
exit $status

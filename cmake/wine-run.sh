#!/usr/bin/env bash
# Runs a Windows test program under wine with a prefix private to the build tree.
set -eu
: "${WINEPREFIX:=${VORLAN_WINEPREFIX:-$(dirname "$(readlink -f "$1")")/wineprefix}}"
export WINEPREFIX WINEDEBUG=-all
exec wine "$@"

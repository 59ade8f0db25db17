#!/usr/bin/env bash
# Runs a Windows test program under wine with a prefix private to the build tree.
set -eu
: "${WINEPREFIX:=${VORLAN_WINEPREFIX:-$(dirname "$(readlink -f "$1")")/wineprefix}}"
export WINEPREFIX WINEDEBUG=-all
# Without its preloader wine64's heap is placed at random and now and then covers the page wine maps its
# shared data at, and wine then exits 1 before the program starts; an unrandomised layout keeps it below.
exec setarch "$(uname -m)" --addr-no-randomize wine "$@"

#!/usr/bin/env bash
# Two builds of the same sources, one after the other, must give byte for byte the same release programs
# for Linux x64, Linux arm64 and Windows, and the same npm package. The second copy of the sources lies in
# a directory of another name and builds and packs under another umask (the files it makes are for their
# owner only) and time zone. Prints the SHA-256 sums of the first build.
#   reproducible_test.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS

# tree name  umask  time zone
builds="
a       022 UTC
second  077 Asia/Shanghai
"
while read -r tree mask zone; do
    [ -n "$tree" ] || continue
    echo "== build in $work/$tree (at $((SECONDS - started)) s)"
    src="$work/$tree/vorlan-src"
    mkdir -p "$src"
    (
        umask "$mask"
        export TZ="$zone"
        # The sources as they are now, committed or not, without build trees.
        tar -C "$repo" --exclude=./build --exclude=./.git -cf - . | tar -C "$src" -xf -
        cd "$src"
        for preset in release windows linux-arm64; do
            cmake --preset "$preset" -DVORLAN_TESTS=OFF > "$work/$tree/$preset.log" 2>&1 &&
                cmake --build --preset "$preset" --target vorlan -j"$(nproc)" >> "$work/$tree/$preset.log" 2>&1 ||
                { cat "$work/$tree/$preset.log"; exit 1; }
        done
        scripts/pack.sh --linux-x64 build/release/vorlan --linux-arm64 build/linux-arm64/vorlan \
            --windows build/windows/vorlan.exe --out "$work/$tree/out" | head -n -1 > "$work/$tree/sums"
    )
done <<< "$builds"

cat "$work/a/sums"
if ! diff "$work/a/sums" "$work/second/sums"; then
    echo "FAIL: the two builds differ (< first, > second)"
    exit 1
fi
[ "$(wc -l < "$work/a/sums")" = 4 ] || { echo "FAIL: expected the sums of three programs and the package"; exit 1; }
echo "reproducible: both builds give the same bytes ($((SECONDS - started)) s)"

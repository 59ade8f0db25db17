#!/usr/bin/env bash
# Builds the Windows and the Linux x64 program and packs the npm package "vorlan" into
# build/vorlan-<version>.tgz (publish it with `npm publish build/vorlan-<version>.tgz`).
#   scripts/pack.sh [--linux FILE --windows FILE] [--out DIR]
# Given both programs, it builds nothing and packs those (the tests do this with their own builds).
set -euo pipefail
cd "$(dirname "$0")/.."
linux="" windows="" out=build
while [ $# -gt 0 ]; do
    case "$1" in
        --linux) linux=$(realpath "$2"); shift 2 ;;
        --windows) windows=$(realpath "$2"); shift 2 ;;
        --out) out=$2; shift 2 ;;
        *) echo "usage: $0 [--linux FILE --windows FILE] [--out DIR]" >&2; exit 2 ;;
    esac
done
if [ -z "$linux" ] || [ -z "$windows" ]; then
    . scripts/deps.sh
    ensure_packages cmake g++ make mingw-w64
    command -v npm >/dev/null || ensure_packages nodejs npm
    # The release build links the Linux program statically, so it runs on any x64 distribution.
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target vorlan -j"$(nproc)" >/dev/null
    cmake --preset release >/dev/null
    cmake --build --preset release --target vorlan -j"$(nproc)" >/dev/null
    windows=$PWD/build/windows/vorlan.exe linux=$PWD/build/release/vorlan
fi

# The package and the program must carry the same version: the banner compares them.
version=$(node -p 'require("./npm/package.json").version')
if [ "$("$linux" version)" != "vorlan version $version" ]; then
    echo "pack: $linux is not version $version of npm/package.json" >&2
    exit 1
fi

mkdir -p "$out"
stage="$out/npm-stage"
rm -rf "$stage"
mkdir -p "$stage/bin" "$stage/native"
cp npm/package.json npm/install.js npm/README.md "$stage/"
cp -r man completions "$stage/"
cp "$windows" "$stage/bin/vorlan.exe"
cp "$linux" "$stage/native/vorlan-linux-x64"
chmod 755 "$stage/bin/vorlan.exe" "$stage/native/vorlan-linux-x64"
(cd "$stage" && npm pack --silent --pack-destination "$(realpath ..)" >/dev/null)
rm -rf "$stage"
echo "$(realpath "$out")/vorlan-$version.tgz"

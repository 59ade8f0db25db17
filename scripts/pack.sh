#!/usr/bin/env bash
# Builds the Windows x64, Linux x64 and Linux arm64 programs and packs the npm package "vorlan" into
# build/vorlan-<version>.tgz (publish it with `npm publish ./build/vorlan-<version>.tgz`: without the ./
# npm reads build/… as a GitHub repository).
#   scripts/pack.sh [--linux-x64 FILE --linux-arm64 FILE --windows FILE] [--out DIR]
# Given all three programs, it builds nothing and packs those (the tests do this with their own builds).
# It prints the SHA-256 sums of the packed programs, named by their paths in the package, and of the
# package, then the package's path on the last line. The same programs always give the same package.
set -euo pipefail
linux_x64="" linux_arm64="" windows="" out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --linux-x64) linux_x64=$(realpath "$2"); shift 2 ;;
        --linux-arm64) linux_arm64=$(realpath "$2"); shift 2 ;;
        --windows) windows=$(realpath "$2"); shift 2 ;;
        --out) out=$(realpath -m "$2"); shift 2 ;;
        *) echo "usage: $0 [--linux-x64 FILE --linux-arm64 FILE --windows FILE] [--out DIR]" >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
out=${out:-$PWD/build}
if [ -z "$linux_x64" ] || [ -z "$linux_arm64" ] || [ -z "$windows" ]; then
    . scripts/deps.sh
    ensure_packages cmake g++ make mingw-w64 g++-aarch64-linux-gnu
    command -v npm >/dev/null || ensure_packages nodejs npm
    # All three are linked statically: the Linux ones run on any distribution of their architecture.
    for preset in windows release linux-arm64; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" --target vorlan -j"$(nproc)" >/dev/null
    done
    windows=$PWD/build/windows/vorlan.exe linux_x64=$PWD/build/release/vorlan
    linux_arm64=$PWD/build/linux-arm64/vorlan
fi

# Each file must be the program it is packed as: the header says the format and the machine.
header() { od -An -tx1 -N "$2" "$1" | tr -d ' \n'; }
kind() {
    case "$(header "$1" 20)" in
        4d5a*) echo windows ;;
        7f454c46????????????????????????????3e00) echo linux-x64 ;;
        7f454c46????????????????????????????b700) echo linux-arm64 ;;
        *) echo unknown ;;
    esac
}
for pair in "windows:$windows" "linux-x64:$linux_x64" "linux-arm64:$linux_arm64"; do
    expected=${pair%%:*} file=${pair#*:}
    if [ "$(kind "$file")" != "$expected" ]; then
        echo "pack: $file is not the $expected program" >&2
        exit 1
    fi
done
# The package and the program must carry the same version: the banner compares them. The program's line
# ends with its version.
version=$(node -p 'require("./npm/package.json").version')
line=$("$linux_x64" version || true)
if [ "${line##* }" != "$version" ]; then
    echo "pack: $linux_x64 is not version $version of npm/package.json" >&2
    exit 1
fi

mkdir -p "$out"
stage="$out/npm-stage"
rm -rf "$stage"
mkdir -p "$stage/bin" "$stage/native"
cp npm/package.json npm/install.js npm/README.md LICENSE "$stage/"
cp -r man completions "$stage/"
cp "$windows" "$stage/bin/vorlan.exe"
cp "$linux_x64" "$stage/native/vorlan-linux-x64"
cp "$linux_arm64" "$stage/native/vorlan-linux-arm64"
# npm gives every file a fixed date and sorts them, but keeps their modes: fix those, whatever the umask.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/bin/vorlan.exe" "$stage/native/"*
(cd "$stage" && npm pack --silent --pack-destination "$out" >/dev/null)
(cd "$stage" && sha256sum bin/vorlan.exe native/vorlan-linux-x64 native/vorlan-linux-arm64)
rm -rf "$stage"
(cd "$out" && sha256sum "vorlan-$version.tgz")
echo "$out/vorlan-$version.tgz"

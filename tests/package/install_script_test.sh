#!/usr/bin/env bash
# npm/install.js on each kind of platform, run by node in a copy of the package as npm unpacks it, with
# process.platform and process.arch made to say what the case needs.
#   install_script_test.sh <npm package directory>
set -euo pipefail
package=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# platform arch  hard links  exit  bin/vorlan.exe afterwards  message on stderr
cases="
linux  x64   yes 0 linux-x64   -
linux  x64   no  0 linux-x64   -
linux  arm64 yes 0 linux-arm64 -
linux  arm64 no  0 linux-arm64 -
win32  x64   yes 0 windows     -
win32  arm64 yes 0 windows     -
darwin arm64 yes 1 windows     darwin-arm64
linux  ia32  yes 1 windows     linux-ia32
"
while read -r platform arch links status result message; do
    [ -n "$platform" ] || continue
    case="$platform-$arch links=$links"
    dir="$work/$case/vorlan"
    mkdir -p "$dir/bin" "$dir/native"
    cp "$package/install.js" "$package/package.json" "$dir/"
    printf 'MZ windows program' > "$dir/bin/vorlan.exe"
    printf '\177ELF linux-x64 program' > "$dir/native/vorlan-linux-x64"
    printf '\177ELF linux-arm64 program' > "$dir/native/vorlan-linux-arm64"
    chmod 644 "$dir/bin/vorlan.exe" "$dir/native/"*
    set +e
    (cd "$dir" && node -e '
        const [platform, arch, links] = process.argv.slice(1);
        Object.defineProperty(process, "platform", { value: platform });
        Object.defineProperty(process, "arch", { value: arch });
        if (links === "no") require("fs").linkSync = () => { throw Object.assign(new Error("EXDEV"), { code: "EXDEV" }); };
        require("./install.js");' "$platform" "$arch" "$links") > "$work/out" 2> "$work/err"
    got=$?
    set -e
    [ "$got" = "$status" ] || fail "exit status $got, expected $status"
    [ ! -s "$work/out" ] || fail "unexpected output: $(cat "$work/out")"
    case "$result" in
        linux-*) expected=$'\177ELF '"$result program" ;;
        *) expected='MZ windows program' ;;
    esac
    [ "$(cat "$dir/bin/vorlan.exe")" = "$expected" ] || fail "bin/vorlan.exe holds: $(cat "$dir/bin/vorlan.exe")"
    if [ "$result" != windows ]; then
        [ -x "$dir/bin/vorlan.exe" ] || fail "bin/vorlan.exe is not executable"
    fi
    leftovers=$(find "$dir/bin" -name '*.tmp')
    [ -z "$leftovers" ] || fail "left behind: $leftovers"
    if [ "$message" = - ]; then
        [ ! -s "$work/err" ] || fail "unexpected message: $(cat "$work/err")"
    else
        grep -q "no prebuilt program for $message" "$work/err" || fail "message: $(cat "$work/err")"
        grep -q "build it from source" "$work/err" || fail "message: $(cat "$work/err")"
    fi
done <<< "$cases"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "install.js: all cases passed"

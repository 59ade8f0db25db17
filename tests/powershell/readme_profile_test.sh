#!/usr/bin/env bash
# The READMEs' PowerShell lines for the completion, run as a user runs them: the $PROFILE line loads the
# package's vorlan.ps1, and the copy-once commands leave a profile that loads the copy in every new
# PowerShell, with npm's folder gone. The completion is a stand-in that records that it ran.
#   readme_profile_test.sh <pwsh> <README.md> <README.zh-CN.md>
# The lines are written for Windows; here `\` becomes `/`, which is all PowerShell on Linux needs.
set -euo pipefail
pwsh=$1
shift
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# The one fenced powershell block of a README, and its table's $PROFILE line.
copy_block() { awk '/^```powershell$/ { on = 1; next } /^```$/ { on = 0 } on' "$1"; }
profile_line() { grep -m1 '^| PowerShell' "$1" | sed -n 's/^|[^|]*|[^`]*`\([^`]*\)`.*/\1/p'; }

for readme; do
    [ -n "$(copy_block "$readme")" ] || fail "$readme: no powershell block"
    [ -n "$(profile_line "$readme")" ] || fail "$readme: no PowerShell row in the completion table"
    [ "$(copy_block "$readme")" = "$(copy_block "$1")" ] || fail "$readme: its copy-once block differs from $1's"
    [ "$(profile_line "$readme")" = "$(profile_line "$1")" ] || fail "$readme: its \$PROFILE line differs from $1's"
done
[ $status = 0 ] || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A home of its own, an npm whose global folder holds the stand-in completion, and PowerShell with or
# without its profile. pwsh installed as a .NET tool finds dotnet on PATH, so the rest of PATH stays.
setup() {
    rm -rf "$work/home" "$work/npm-root" "$work/npm-bin"
    mkdir -p "$work/home" "$work/npm-root/vorlan/completions" "$work/npm-bin"
    printf '$global:vorlanCompletion = "loaded"\n' > "$work/npm-root/vorlan/completions/vorlan.ps1"
    printf '#!/bin/sh\n[ "$*" = "root -g" ] && echo %s\n' "$work/npm-root" > "$work/npm-bin/npm"
    chmod +x "$work/npm-bin/npm"
}
run_pwsh() {
    env -i HOME="$work/home" PATH="$work/npm-bin:$PATH" TERM=dumb "$pwsh" -NoLogo -NonInteractive "$@" 2>&1
}
profile_dir=$work/home/.config/powershell

setup
mkdir -p "$profile_dir"
profile_line "$1" | tr '\\' / > "$profile_dir/Microsoft.PowerShell_profile.ps1"
loaded=$(run_pwsh -Command '$global:vorlanCompletion')
[ "$loaded" = loaded ] ||
    fail "the \$PROFILE line did not load the package's vorlan.ps1: $loaded"

setup
copy_block "$1" | tr '\\' / > "$work/copy.ps1"
out=$(run_pwsh -NoProfile -File "$work/copy.ps1") || fail "the copy-once commands failed: $out"
[ -f "$profile_dir/vorlan-completion.ps1" ] || fail "the copy-once commands left no copy beside \$PROFILE"
rm -rf "$work/npm-root" "$work/npm-bin"
loaded=$(run_pwsh -Command '$global:vorlanCompletion')
[ "$loaded" = loaded ] || fail "after the copy-once commands a new PowerShell, without npm, did not load the copy: $loaded"

# A profile that already has a line, without a final line break as Notepad saves it: the added line must
# not join it.
setup
mkdir -p "$profile_dir"
printf '$global:before = "ran"' > "$profile_dir/Microsoft.PowerShell_profile.ps1"
out=$(run_pwsh -NoProfile -File "$work/copy.ps1") || fail "the copy-once commands failed on a profile with a line: $out"
loaded=$(run_pwsh -Command '"$global:before $global:vorlanCompletion"')
[ "$loaded" = "ran loaded" ] ||
    fail "after the copy-once commands on a profile without a final line break: $loaded; the profile: $(cat "$profile_dir/Microsoft.PowerShell_profile.ps1")"

[ $status = 0 ] && echo "the READMEs' PowerShell completion lines work"
exit $status

#!/usr/bin/env bash
# Installs what the tests need, builds the Linux, Windows, Linux arm64, sanitizer and fuzzing builds, and
# runs every test: unit tests on Linux and under wine, the end-to-end cases against the three programs (the
# arm64 one under qemu-user), the sanitizer build, each fuzz target for a few seconds, the npm package with
# a loopback registry, and two release builds compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make googletest mingw-w64 wine wine64 tmux strace clang clang-format-19 libclang-rt-14-dev unicode-data python3-pyte \
    g++-aarch64-linux-gnu qemu-user
# The shells the completion scripts are typed into, and the formatters that check the manual page.
ensure_packages bash-completion zsh fish mandoc man-db groff-base
# The npm package tests; a Node.js from elsewhere brings its own npm, which Debian's would conflict with.
command -v npm >/dev/null || ensure_packages nodejs npm
jobs=$(nproc)
# PowerShell 7 for the PowerShell tests, as a .NET tool in the build tree, where CMake looks for it
# (VORLAN_PWSH), else on PATH. A machine with neither runs everything else and says what it left out.
pwsh_dir=build/tools/powershell
pwsh_missing=""
if [ -x "$pwsh_dir/pwsh" ]; then
    :
elif command -v dotnet >/dev/null; then
    echo "== PowerShell 7.6.9 into $pwsh_dir"
    mkdir -p build
    if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
        dotnet tool install PowerShell --version 7.6.9 --tool-path "$pwsh_dir" >build/powershell.log 2>&1; then
        cat build/powershell.log
        exit 1
    fi
elif ! command -v pwsh >/dev/null; then
    pwsh_missing="The PowerShell tests did not run: there is no dotnet (the .NET SDK) to install PowerShell with."
    echo "== $pwsh_missing"
fi

for preset in windows linux-arm64 host asan fuzz; do
    echo "== build: $preset"
    cmake --preset "$preset" >/dev/null
    log="build/$preset.log"
    if ! cmake --build --preset "$preset" -j"$jobs" >"$log" 2>&1; then
        cat "$log"
        exit 1
    fi
    grep -E 'warning:' "$log" || true
done

# A failed test fails the command: nothing runs twice, but for a program wine did not start at all
# (status 126, no output), which the end-to-end cases start once more and list here at the end.
second_runs="$PWD/build/second-runs.txt"
rm -f "$second_runs"
export E2E_SECOND_RUNS="$second_runs"
status=0
for preset in windows host asan fuzz; do
    echo "== test: $preset"
    ctest --preset "$preset" || status=1
done
[ -z "$pwsh_missing" ] || echo "== $pwsh_missing"
if [ -s "$second_runs" ]; then
    echo "== passed only on a second start of a program under wine:"
    cat "$second_runs"
fi
exit $status

#!/usr/bin/env bash
# Runs the end-to-end cases N times without any retry and prints, for each case that failed at least once,
# how many of the runs it failed in: a case that fails now and then shows here, where a retry would hide it.
#   scripts/flake_census.sh [-n RUNS] [-j PARALLEL] [native|wine|both] [-- GTEST_ARGS...]
# Uses the host build (and build/windows for wine); the runs' logs stay in build/flake-census/<which>/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=20 parallel=2 which=native
while [ $# -gt 0 ]; do
    case "$1" in
    -n) runs=$2; shift 2 ;;
    -j) parallel=$2; shift 2 ;;
    native | wine | both) which=$1; shift ;;
    --) shift; break ;;
    *) echo "usage: $0 [-n RUNS] [-j PARALLEL] [native|wine|both] [-- GTEST_ARGS...]" >&2; exit 2 ;;
    esac
done
host=$PWD/build/host win=$PWD/build/windows
e2e=$host/tests/e2e_tests
[ -x "$e2e" ] || { echo "no $e2e: build the host preset first" >&2; exit 1; }
[ "$which" = native ] || [ -f "$win/vorlan.exe" ] || { echo "no $win/vorlan.exe: build the windows preset first" >&2; exit 1; }
targets=()
case "$which" in
native) targets=(native) ;;
wine) targets=(wine) ;;
both) targets=(native wine) ;;
esac
out=$PWD/build/flake-census/$which
rm -rf "$out"
mkdir -p "$out"

# One run: its own temporary folder, and under wine a prefix of its own, so that runs side by side share
# nothing but the machine.
run_one() {
    local target=$1 i=$2
    local tmp="$out/$target-$i.tmp"
    mkdir -p "$tmp"
    local env=(TMPDIR="$tmp" E2E_NO_SECOND_START=1)
    if [ "$target" = wine ]; then
        local prefix="$out/wine-prefix-$i"
        env+=(VORLAN_WINE=1 VORLAN_BIN="$win/vorlan.exe" FAKE_CLAUDE="$win/tests/fake_claude.exe"
            WINWRAP="$win/tests/winwrap.exe" KEYFEED="$win/tests/keyfeed.exe" PTYPIPE="$win/tests/ptypipe.exe"
            FAKE_NPM="$win/tests/fake_npm.exe" WINEPREFIX="$prefix")
    else
        env+=(VORLAN_BIN="$host/vorlan" FAKE_CLAUDE="$host/tests/fake_claude" JOB_SHELL="$host/tests/job_shell"
            PYTE_TERM="$root/tests/helpers/pyte_term.py")
    fi
    env "${env[@]}" "$e2e" "--gtest_output=xml:$out/$target-$i.xml" "${@:3}" >"$out/$target-$i.log" 2>&1 || true
    if [ "$target" = wine ]; then
        WINEPREFIX="$out/wine-prefix-$i" wineserver -k 2>/dev/null || true
        rm -rf "$out/wine-prefix-$i"
    fi
    rm -rf "$tmp"
}
export -f run_one
export out host win e2e root=$PWD

for target in "${targets[@]}"; do
    echo "== $target: $runs runs, $parallel at a time"
    seq 1 "$runs" | xargs -P "$parallel" -I{} bash -c 'run_one "$0" {} "$@"' "$target" "$@"
done

# The table: each case that failed (or did not report, as when a run was cut short) in any run.
python3 - "$out" "$runs" "${targets[@]}" <<'PY'
import glob, os, sys
import xml.etree.ElementTree as ET
out, runs, targets = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print()
print("| target | case | failed runs |")
print("|---|---|---|")
clean = True
for target in targets:
    failed, reported, incomplete = {}, set(), []
    for i in range(1, runs + 1):
        xml = os.path.join(out, f"{target}-{i}.xml")
        if not os.path.exists(xml):
            incomplete.append(i)
            continue
        for case in ET.parse(xml).iter("testcase"):
            name = case.get("classname") + "." + case.get("name")
            reported.add(name)
            if case.find("failure") is not None:
                failed[name] = failed.get(name, 0) + 1
    for name in sorted(failed):
        clean = False
        print(f"| {target} | {name} | {failed[name]} of {runs} |")
    for i in incomplete:
        clean = False
        print(f"| {target} | (run {i} ended without a report: see {target}-{i}.log) | |")
    others = "every other case" if failed else "every case"
    print(f"| {target} | {others} of {len(reported)} | 0 of {runs} |")
sys.exit(0 if clean else 1)
PY

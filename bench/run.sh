#!/usr/bin/env bash
# Measures what vorlan costs in front of claude and prints a markdown table. Figures, not pass/fail:
# compare the ratios, which hold across machines better than the times themselves.
#   bench/run.sh [BASE]
# BASE is another checkout of the sources (a worktree of an older commit, say): its release programs are
# built and measured in the same interleaved rounds, so before and after meet the same machine.
# ROUNDS (default 2000) sets the rounds of the launch, LIST_ROUNDS (default 600) those of the list and of its
# first frame, BENCH_CPUS the two processors the timings are
# pinned to (default: the last two), JOBS the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make time python3 mingw-w64

base=${1:+$(cd "$1" && pwd)}
rounds=${ROUNDS:-2000}
list_rounds=${LIST_ROUNDS:-600}
jobs=${JOBS:-$(nproc)}
build() {
    (cd "$1" && cmake --preset release >/dev/null && cmake --build --preset release -j"$jobs" --target vorlan >/dev/null &&
        cmake --preset windows >/dev/null && cmake --build --preset windows -j"$jobs" --target vorlan >/dev/null)
}
build .
vorlan=$PWD/build/release/vorlan
linux=$vorlan
exe=$PWD/build/windows/vorlan.exe
if [ -n "$base" ]; then build "$base"; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.vorlan" "$work/bin" "$work/many/.vorlan"
printf 'sk-bench-key\n' > "$work/home/.vorlan/work.key"
# A trivial statically linked claude that exits at once, and an instant npm for the banner.
printf 'int main(void){return 0;}\n' > "$work/child.c"
gcc -O2 -static -s "$work/child.c" -o "$work/bin/claude"
printf '#include <unistd.h>\nint main(void){return write(1,"0.0.7\\n",6)!=6;}\n' > "$work/npm.c"
gcc -O2 -static -s "$work/npm.c" -o "$work/bin/npm"
gcc -O2 -static -s bench/launch_floor.c -o "$work/floor_spawn.built"
gcc -O2 -static -s -DFLOOR_VFORK bench/launch_floor.c -o "$work/floor_vfork.built"
# Every program timed is copied the same way, eight times, and the rounds take the copies in turn: a file
# the linker wrote and one that cp wrote started 4 % apart here, and two copies by cp up to 1.5 % (where
# the page cache puts them), as much as the differences measured.
copies=8
place() {
    cp "$1" "$2"
    for i in $(seq 0 $((copies - 1))); do cp "$1" "$2.$i"; done
    sync "$2" "$2".*
}
place "$work/floor_spawn.built" "$work/floor_spawn"
place "$work/floor_vfork.built" "$work/floor_vfork"
place "$vorlan" "$work/vorlan"
vorlan=$work/vorlan
if [ -n "$base" ]; then place "$base/build/release/vorlan" "$work/base_vorlan"; fi
export PAIRS_COPIES=$copies
gcc -O2 bench/pairs.c -o "$work/pairs"
gcc -O2 bench/first_frame.c -o "$work/first_frame" -lutil
for i in $(seq -w 1 10000); do : > "$work/many/.vorlan/group-$i.key"; done

cpus=${BENCH_CPUS:-$(($(nproc) - 2)),$(($(nproc) - 1))}
pin=()
if [ "$(nproc)" -ge 2 ] && command -v taskset >/dev/null && taskset -c "$cpus" true 2>/dev/null; then
    pin=(taskset -c "$cpus")
else
    cpus=none
fi
uptime > "$work/load"

export HOME=$work/home PATH=$work/bin:/usr/bin:/bin
child=$work/bin/claude
base_launch=() base_list=() base_frame=()
if [ -n "$base" ]; then
    base_launch=(-- "$work/base_vorlan" work)
    base_list=(-- "$work/base_vorlan" list)
    base_frame=("$work/base_vorlan")
fi
# One round runs each command once, in a turning order; the ratios are vorlan's time over each other's.
"${pin[@]}" "$work/pairs" "$rounds" 20 "$vorlan" work -- "$work/floor_spawn" work -- "$work/floor_vfork" work \
    -- /usr/bin/env ANTHROPIC_BASE_URL=https://api.anthropic.com/ ANTHROPIC_AUTH_TOKEN=sk-bench-key \
    CLAUDE_CODE_USE_BEDROCK=0 CLAUDE_CODE_DISABLE_TELEMETRY=1 "$child" \
    -- "$child" -- /bin/sh -c "ANTHROPIC_AUTH_TOKEN=\$(cat $HOME/.vorlan/work.key) exec claude" \
    "${base_launch[@]}" > "$work/launch"
HOME=$work/many "${pin[@]}" "$work/pairs" "$list_rounds" 3 "$vorlan" list -- /bin/ls "$work/many/.vorlan" "${base_list[@]}" \
    > "$work/list"
HOME=$work/many "${pin[@]}" "$work/first_frame" "$list_rounds" "$vorlan" "${base_frame[@]}" > "$work/frame"
uptime >> "$work/load"

# Peak memory, and the instructions each launcher runs itself (without claude), which no load changes.
# The median of 21 runs: one run's peak memory varies by a fifth here.
rss() {
    for _ in $(seq 21); do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 11p
}
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
}
for run in "vorlan $vorlan" "floor $work/floor_spawn" "vfork $work/floor_vfork" \
    ${base:+"base $work/base_vorlan"}; do
    set -- $run
    echo "$1 rss $(rss "$2" work)" >> "$work/single"
    if command -v valgrind >/dev/null; then echo "$1 instructions $(instructions "$2" work)" >> "$work/single"; fi
done

python3 bench/report.py "$work" "$linux" "$exe" "$rounds" "$list_rounds" "$cpus" "$base"

# Tab in PowerShell, with the pwsh the test command installs, or one on PATH.
pwsh=$PWD/build/tools/powershell/pwsh
[ -x "$pwsh" ] || pwsh=$(command -v pwsh) || pwsh=""
if [ -n "$pwsh" ]; then
    echo
    "$pwsh" -NoProfile -NonInteractive -File bench/powershell_completion.ps1
fi

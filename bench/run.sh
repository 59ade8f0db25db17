#!/usr/bin/env bash
# Measures what vorlan costs in front of claude and prints a markdown table. Figures, not pass/fail:
# compare the ratios, which hold across machines better than the times themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages cmake g++ make hyperfine time python3 mingw-w64

cmake --preset release >/dev/null && cmake --build --preset release -j"$(nproc)" >/dev/null
cmake --preset windows >/dev/null && cmake --build --preset windows -j"$(nproc)" --target vorlan >/dev/null
vorlan=$PWD/build/release/vorlan
exe=$PWD/build/windows/vorlan.exe

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.vorlan" "$work/bin" "$work/many/.vorlan"
printf 'sk-bench-key\n' > "$work/home/.vorlan/work.key"
# A trivial statically linked claude that exits at once, and an instant npm for the banner.
printf 'int main(void){return 0;}\n' > "$work/child.c"
gcc -O2 -static -s "$work/child.c" -o "$work/bin/claude"
printf '#include <unistd.h>\nint main(void){return write(1,"0.0.7\\n",6)!=6;}\n' > "$work/npm.c"
gcc -O2 -static -s "$work/npm.c" -o "$work/bin/npm"
gcc -O2 -static -s bench/spawn_floor.c -o "$work/spawn_floor"
gcc -O2 bench/first_frame.c -o "$work/first_frame" -lutil
for i in $(seq -w 1 10000); do : > "$work/many/.vorlan/group-$i.key"; done

export HOME=$work/home PATH=$work/bin:/usr/bin:/bin
child=$work/bin/claude
hf() { hyperfine -N --warmup 20 --min-runs 300 --export-json "$work/$1.json" "${@:2}" >/dev/null 2>&1; }

hf launch "$vorlan work" \
    "/usr/bin/env ANTHROPIC_BASE_URL=https://api.anthropic.com/ ANTHROPIC_AUTH_TOKEN=sk-bench-key CLAUDE_CODE_USE_BEDROCK=0 CLAUDE_CODE_DISABLE_TELEMETRY=1 $child" \
    "$child" \
    "$work/spawn_floor $child" \
    "/bin/sh -c 'ANTHROPIC_AUTH_TOKEN=\$(cat $HOME/.vorlan/work.key) exec claude'"
HOME=$work/many hf list "$vorlan list" "/bin/ls $work/many/.vorlan"

rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rss_vorlan=$(rss "$vorlan" work)
rss_env=$(rss /usr/bin/env ANTHROPIC_AUTH_TOKEN=sk-bench-key "$child")

frame=$(HOME=$work/many "$work/first_frame" 100 "$vorlan")

python3 bench/report.py "$work" "$vorlan" "$exe" "$rss_vorlan" "$rss_env" "$frame"

# Tab in PowerShell, with the pwsh the test command installs, or one on PATH.
pwsh=$PWD/build/tools/powershell/pwsh
[ -x "$pwsh" ] || pwsh=$(command -v pwsh) || pwsh=""
if [ -n "$pwsh" ]; then
    echo
    "$pwsh" -NoProfile -NonInteractive -File bench/powershell_completion.ps1
fi

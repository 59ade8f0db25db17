#!/usr/bin/env bash
# The npm package end to end, with real npm clients and a throwaway verdaccio registry on 127.0.0.1: with
# the machine's npm and with npm 12, which runs no install script unless allowed, install the package as
# the README says, publish a higher version, run the installed program's banner and `vorlan update`; then
# update again with the registry stopped.
#   registry_test.sh <linux x64 vorlan> <linux arm64 vorlan> <windows vorlan.exe> <tools directory>
# verdaccio and npm 12 are fetched once into the tools directory.
set -euo pipefail
linux_x64=$(realpath "$1") linux_arm64=$(realpath "$2") windows=$(realpath "$3")
mkdir -p "$4"
tools=$(realpath "$4")
repo=$(cd "$(dirname "$0")/../.." && pwd)
# verdaccio's newest releases need Node 22; these are the last for older ones.
if [ "$(node -p 'process.versions.node.split(".")[0]')" -ge 20 ]; then
    verdaccio_version=6.8.0
else
    verdaccio_version=6.5.2
fi

work=$(mktemp -d)
server="" watchdog=""
stop_server() {
    [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null || true
    watchdog=""
    [ -n "$server" ] || return 0
    kill "$server" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
}
trap 'stop_server; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# Failures are counted in a file, so that those of a scenario's subshell count too.
: > "$work/failures"
fail() { echo "FAIL: $*"; echo "$*" >> "$work/failures"; }
started=$SECONDS
step() { echo "== $* (at $((SECONDS - started)) s)"; }
# Runs a command with its stdout, stderr and status kept in $work/out, $work/err, $status.
run() {
    set +e
    "$@" < /dev/null > "$work/out" 2> "$work/err"
    status=$?
    set -e
}
# Whether the captured stdout begins with exactly the bytes printf makes of the arguments.
out_starts_with() {
    printf "$@" > "$work/expected"
    head -c "$(stat -c %s "$work/expected")" "$work/out" | cmp -s - "$work/expected"
}

# Tools come from the public registry once and are reused by later runs. Each run installs into a folder
# of its own and only a complete install takes the final name, so runs side by side do not meet.
#   install_tool <package> <version>: leaves the tool in $tools/<package>-<version>
install_tool() {
    local dir="$tools/$1-$2"
    [ ! -x "$dir/node_modules/.bin/$1" ] || return 0
    step "installing $1 $2 into $tools"
    local fresh="$dir.new.$$"
    rm -rf "$fresh"
    mkdir -p "$fresh"
    echo '{"private": true}' > "$fresh/package.json"
    (cd "$fresh" && npm install "$1@$2" --no-audit --no-fund --loglevel=error > install.log 2>&1) ||
        { cat "$fresh/install.log"; rm -rf "$fresh"; exit 1; }
    mv -T "$fresh" "$dir" 2>/dev/null || rm -rf "$fresh"
}
install_tool verdaccio "$verdaccio_version"
verdaccio="$tools/verdaccio-$verdaccio_version"
# npm 12 declares newer Node versions than 20, warns, and works.
npm12_version=12.2.3
install_tool npm "$npm12_version"
mkdir -p "$work/npm12"
ln -s "$tools/npm-$npm12_version/node_modules/.bin/npm" "$work/npm12/npm"

step "starting the registry"
mkdir -p "$work/storage"
cat > "$work/config.yaml" <<YAML
storage: $work/storage
auth:
  htpasswd:
    file: $work/htpasswd
    max_users: -1
uplinks: {}
packages:
  '**':
    access: \$all
    publish: \$all
    unpublish: \$all
web:
  enable: false
log: { type: stdout, format: pretty, level: warn }
YAML
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
"$verdaccio/node_modules/.bin/verdaccio" --config "$work/config.yaml" --listen "127.0.0.1:$port" \
    > "$work/verdaccio.log" 2>&1 &
server=$!
# Should this script itself be killed outright, the registry still goes with it.
(while kill -0 $$ 2>/dev/null; do sleep 1; done; kill "$server" 2>/dev/null) > /dev/null 2>&1 &
watchdog=$!
ready=false
for _ in $(seq 1 150); do
    if node -e 'require("http").get(process.argv[1], r => process.exit(r.statusCode === 200 ? 0 : 1))
                    .on("error", () => process.exit(1))' "http://127.0.0.1:$port/-/ping"; then
        ready=true
        break
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.2
done
if ! $ready; then
    echo "verdaccio did not answer on port $port:"
    cat "$work/verdaccio.log"
    exit 1
fi

# Every npm from here on, the one the program starts included, talks to this registry only. verdaccio
# accepts a publish from anyone, but npm sends none without some token for the address.
printf '//127.0.0.1:%s/:_authToken=loopback-test\n' "$port" > "$work/npmrc"
: > "$work/globalrc"
export npm_config_registry="http://127.0.0.1:$port/" npm_config_userconfig="$work/npmrc"
export npm_config_globalconfig="$work/globalrc" npm_config_cache="$work/cache" npm_config_fetch_retries=0
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false


version=$(node -p "require('$repo/npm/package.json').version")
next=$(node -p "const v = '$version'.split('.'); v[2] = +v[2] + 1; v.join('.')")
step "packing and publishing $version"
tarball=$("$repo/scripts/pack.sh" --linux-x64 "$linux_x64" --linux-arm64 "$linux_arm64" --windows "$windows" \
    --out "$work/pack" | tail -n 1)
npm publish "$tarball" --loglevel=error > /dev/null

hint="提示: 有新版本可用，运行 'vorlan update' 升级"
# The machine's npm, then npm 12; each installs into a prefix of its own and finds itself first on PATH.
npms="machine:"
[ "$(npm --version | cut -d. -f1)" = 12 ] || npms="$npms npm12:$work/npm12"
# Runs a scenario's step in a subshell with that npm, its prefix and a home of its own; the step gets the
# scenario's name, under which it keeps its files, and $label.
#   with <name:npm directory> <function>
with() {
    local name=${1%%:*} dir=${1#*:}
    (
        export PATH="$work/$name/bin:${dir:+$dir:}$PATH" HOME="$work/$name-home" npm_config_prefix="$work/$name"
        export npm_config_cache="$work/cache-$name"
        label="npm $(npm --version 2>/dev/null)"
        if [ -n "$dir" ] && [ "$(command -v npm)" != "$dir/npm" ]; then
            echo "the scenario's npm is not $dir/npm"
            exit 1
        fi
        "$2" "$name"
    )
}

# What a user types, as the README says it; and without install scripts at all.
install_as_the_readme_says() {
    step "$label: installing $version"
    npm install -g vorlan --allow-scripts=vorlan --loglevel=error > /dev/null
    cmp -s "$npm_config_prefix/lib/node_modules/vorlan/bin/vorlan.exe" "$linux_x64" ||
        fail "$label: the README's command leaves bin/vorlan.exe not the Linux x64 program"
    cmp -s "$npm_config_prefix/lib/node_modules/vorlan/LICENSE" "$repo/LICENSE" || fail "$label: no LICENSE in the package"
    # npm before 12 links the manual page into the prefix's share/man, and man finds it there through the
    # prefix's bin on PATH (it names the file the link leads to); npm 12 links no manual pages at all.
    local page
    if [ "$(npm --version | cut -d. -f1)" -lt 12 ]; then
        page=$(env -u MANPATH PATH="$npm_config_prefix/bin:/usr/bin:/bin" man -w vorlan 2>&1) || true
        [ "$page" -ef "$npm_config_prefix/share/man/man1/vorlan.1" ] && cmp -s "$page" "$repo/man/vorlan.1" ||
            fail "$label: man -w vorlan gave: $page"
    fi
    cmp -s "$(npm root -g)/vorlan/man/vorlan.1" "$repo/man/vorlan.1" || fail "$label: no manual page in the package"
    for script in vorlan.bash _vorlan vorlan.fish vorlan.ps1; do
        cmp -s "$npm_config_prefix/lib/node_modules/vorlan/completions/$script" "$repo/completions/$script" ||
            fail "$label: completions/$script is not installed"
    done
    npm install -g --prefix "$work/$1-noscripts" --ignore-scripts vorlan --loglevel=error > /dev/null
    cmp -s "$work/$1-noscripts/lib/node_modules/vorlan/bin/vorlan.exe" "$windows" ||
        fail "$label: without install scripts, bin/vorlan.exe is not the Windows program"
}
for npm_dir in $npms; do with "$npm_dir" install_as_the_readme_says; done

# Both manual pages are in the installed package, the English one and the Chinese one that the READMEs
# tell to open with man -l (npm links neither with version 12, nor ever the Chinese one).
manual_pages_installed() {
    local page
    for page in man/vorlan.1 man/zh_CN/man1/vorlan.1; do
        cmp -s "$npm_config_prefix/lib/node_modules/vorlan/$page" "$repo/$page" || fail "$label: $page is not installed"
    done
}
for npm_dir in $npms; do with "$npm_dir" manual_pages_installed; done

step "publishing $next"
mkdir "$work/next"
tar xzf "$tarball" -C "$work/next"
sed -i "s/\"version\": \"$version\"/\"version\": \"$next\"/" "$work/next/package/package.json"
npm publish "$work/next/package" --loglevel=error > /dev/null

# The installed command, as a user runs it: found on PATH, npm beside it, installing into the same prefix.
banner_and_update() {
    local installed="$npm_config_prefix/lib/node_modules/vorlan"
    mkdir -p "$HOME/.vorlan"
    echo key > "$HOME/.vorlan/work.key"
    run vorlan version
    [ "$status" = 0 ] && [ "$(cat "$work/out")" = "vorlan version $version" ] ||
        fail "$label: vorlan version: status $status, $(cat "$work/out" "$work/err")"

    step "$label: banner"
    # Without a terminal the interactive run ends at the selection list, after the banner.
    run vorlan
    out_starts_with '当前版本: %s\n最新版本: %s\n%s\n\n' "$version" "$next" "$hint" || fail "$label: banner: $(cat "$work/out")"

    step "$label: update"
    run vorlan update
    [ "$status" = 0 ] || fail "$label: update: status $status, $(cat "$work/err")"
    [ "$(head -n 1 "$work/out")" = "Updating vorlan..." ] && [ "$(tail -n 1 "$work/out")" = "Update completed!" ] ||
        fail "$label: update printed: $(cat "$work/out")"
    [ "$(node -p "require('$installed/package.json').version")" = "$next" ] || fail "$label: the installed package is not $next"
    cmp -s "$installed/bin/vorlan.exe" "$linux_x64" ||
        fail "$label: after the update, bin/vorlan.exe is not the Linux x64 program"
    run vorlan version
    [ "$status" = 0 ] && [ "$(cat "$work/out")" = "vorlan version $version" ] ||
        fail "$label: the updated program does not run: status $status, $(cat "$work/out" "$work/err")"
    # With no allow-scripts of the user's, the update allows the package's script, which links the native
    # program (the update's own repair would copy it); npm 11 runs it anyway, npm 12 only when allowed.
    [ "$installed/bin/vorlan.exe" -ef "$installed/native/vorlan-linux-x64" ] ||
        fail "$label: the update did not run the package's install script"

    # The control: npm 12 runs the update's command without the program's environment, blocks the script
    # and leaves the Windows program, which is what `vorlan update` must not do (npm 11 runs it anyway).
    if [ "$(npm --version 2>/dev/null | cut -d. -f1)" -ge 12 ]; then
        npm install -g --prefix "$work/$1-plain" vorlan@latest --loglevel=error > /dev/null 2>&1
        cmp -s "$work/$1-plain/lib/node_modules/vorlan/bin/vorlan.exe" "$windows" ||
            fail "$label: the install script ran without being allowed: the control shows nothing"
    fi
}
for npm_dir in $npms; do with "$npm_dir" banner_and_update; done

# ---- Install scripts turned off by the user ----
# Careful users turn npm's install scripts off for good; npm then skips the package's script and leaves the
# Windows program at the bin path. Each scenario installs natively as the README says, turns scripts off
# the way it names, and updates: the command must be the Linux program afterwards, and run.
#   with <name:npm directory> update_with_scripts_off, with $scripts_off "npmrc" or "env"
update_with_scripts_off() {
    local installed="$npm_config_prefix/lib/node_modules/vorlan" how="ignore-scripts=true in the npmrc"
    step "$label, scripts off: installing $version natively"
    npm install -g "vorlan@$version" --allow-scripts=vorlan --loglevel=error > /dev/null
    cmp -s "$installed/bin/vorlan.exe" "$linux_x64" || fail "$label: the native install is not native"
    if [ "$scripts_off" = npmrc ]; then
        { cat "$npm_config_userconfig"; echo ignore-scripts=true; } > "$work/$1-npmrc"
        export npm_config_userconfig="$work/$1-npmrc"
    else
        export npm_config_ignore_scripts=true
        how="npm_config_ignore_scripts=true"
    fi
    step "$label, $how: update"
    run vorlan update
    [ "$status" = 0 ] && [ "$(tail -n 1 "$work/out")" = "Update completed!" ] ||
        fail "$label, $how: update: status $status, $(cat "$work/out" "$work/err")"
    [ "$(node -p "require('$installed/package.json').version")" = "$next" ] ||
        fail "$label, $how: the installed package is not $next"
    cmp -s "$installed/bin/vorlan.exe" "$linux_x64" ||
        fail "$label, $how: after the update, bin/vorlan.exe is not the Linux x64 program"
    run vorlan version
    [ "$status" = 0 ] && [ "$(cat "$work/out")" = "vorlan version $version" ] ||
        fail "$label, $how: the updated command does not run: status $status, $(cat "$work/out" "$work/err")"
    # The control: with scripts off, npm skips the script even when the package's own is allowed.
    npm_config_allow_scripts=vorlan npm install -g --prefix "$work/$1-control" vorlan@latest --loglevel=error \
        > /dev/null 2>&1
    cmp -s "$work/$1-control/lib/node_modules/vorlan/bin/vorlan.exe" "$windows" ||
        fail "$label, $how: the install script ran: the control shows nothing"
}
machine_npm=$(npm --version | cut -d. -f1)
if [ "$machine_npm" = 11 ]; then
    scripts_off=npmrc with machine-npmrc: update_with_scripts_off
else
    echo "skipped: the machine's npm is $machine_npm, not 11, for ignore-scripts in the npmrc"
fi
scripts_off=env with "npm12-env:$work/npm12" update_with_scripts_off
scripts_off=npmrc with "npm12-npmrc:$work/npm12" update_with_scripts_off

# ---- The user's own allow-scripts ----
# npm ranks its environment above every npmrc, so an allowance the update put there would override the
# user's allow-scripts (npm says "allow-scripts setting is being ignored"). With the user's npmrc saying
# none-of-them, the update must leave that in force: npm 12 then blocks the package's script, npm 11 runs
# it and warns, as they would for the user's own install, and the update puts the program in place itself.
#   with <name:npm directory> update_with_users_allow_scripts
update_with_users_allow_scripts() {
    local installed="$npm_config_prefix/lib/node_modules/vorlan"
    step "$label, allow-scripts=none-of-them in the npmrc: installing $version natively"
    npm install -g "vorlan@$version" --allow-scripts=vorlan --loglevel=error > /dev/null
    cmp -s "$installed/bin/vorlan.exe" "$linux_x64" || fail "$label: the native install is not native"
    { cat "$npm_config_userconfig"; echo allow-scripts=none-of-them; } > "$work/$1-npmrc"
    export npm_config_userconfig="$work/$1-npmrc"
    [ "$(npm config get allow-scripts)" = none-of-them ] || fail "$label: npm does not read the npmrc given"
    step "$label, allow-scripts=none-of-them in the npmrc: update"
    run vorlan update
    [ "$status" = 0 ] && [ "$(tail -n 1 "$work/out")" = "Update completed!" ] ||
        fail "$label, the user's allow-scripts: update: status $status, $(cat "$work/out" "$work/err")"
    ! grep -q "allow-scripts setting is being ignored" "$work/out" "$work/err" ||
        fail "$label: the update overrode the user's allow-scripts: $(cat "$work/err")"
    [ "$(node -p "require('$installed/package.json').version")" = "$next" ] ||
        fail "$label, the user's allow-scripts: the installed package is not $next"
    cmp -s "$installed/bin/vorlan.exe" "$linux_x64" ||
        fail "$label, the user's allow-scripts: after the update, bin/vorlan.exe is not the Linux x64 program"
    if [ "$(npm --version | cut -d. -f1)" -ge 12 ] && [ "$installed/bin/vorlan.exe" -ef "$installed/native/vorlan-linux-x64" ]; then
        fail "$label: the package's script ran although the user's npmrc allows none"
    fi
    run vorlan version
    [ "$status" = 0 ] && [ "$(cat "$work/out")" = "vorlan version $version" ] ||
        fail "$label, the user's allow-scripts: the updated command does not run: $(cat "$work/out" "$work/err")"
}
if [ "$machine_npm" = 11 ]; then
    with machine-allow: update_with_users_allow_scripts
else
    echo "skipped: the machine's npm is $machine_npm, not 11, for the user's allow-scripts"
fi
with "npm12-allow:$work/npm12" update_with_users_allow_scripts

step "update with the registry stopped"
stop_server
update_without_registry() {
    # npm would fall back on what it cached from the registry meanwhile.
    export npm_config_cache="$work/empty-cache"
    run vorlan update
    [ "$status" = 1 ] || fail "update without a registry: status $status"
    tail -n 1 "$work/err" | grep -qE '^Update failed: exit status [0-9]+$' ||
        fail "update without a registry: $(cat "$work/err")"
    run vorlan
    out_starts_with '当前版本: %s\n\n' "$version" && ! grep -q 最新版本 "$work/out" ||
        fail "banner without a registry: $(cat "$work/out")"
}
with machine: update_without_registry

# ---- The banner with the registry unreachable ----
# With the registry refusing connections, npm's own retries would hold the banner, and the list after it,
# for about 70 s. The figure is reported, not asserted; the banner must still lead to the list.
banner_with_registry_unreachable() {
    local closed begin
    closed=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
    mkdir -p "$HOME/.vorlan"
    echo key > "$HOME/.vorlan/work.key"
    begin=$EPOCHREALTIME
    run env -u npm_config_fetch_retries npm_config_registry="http://127.0.0.1:$closed/" \
        npm_config_cache="$work/closed-cache" vorlan
    echo "figure: with the registry at a closed port, vorlan reached the list in" \
        "$(awk -v from="$begin" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }') s"
    out_starts_with '当前版本: %s\n\n' "$version" && grep -q 选择配置分组 "$work/out" ||
        fail "banner with the registry unreachable: $(cat "$work/out")"
}
with machine: banner_with_registry_unreachable

# ---- The banner with a registry that stalls ----
# A proxy or firewall that accepts the connection and never answers would hold the banner for npm's own
# fetch-timeout of 5 minutes; the version check gives npm a limit of its own. One loopback server never
# answers: the banner must go on to the list without a latest version. Another answers after 1.5 s: the
# latest version must still be shown. The figures are reported, not asserted; `timeout` only ends a hang.
cat > "$work/stall.js" <<'JS'
// node stall.js <delay in ms, or never> <version>: answers every request with a packument after the delay.
const [delay, version] = process.argv.slice(2);
const server = require("http").createServer((request, response) => {
    if (delay === "never") { return; }
    setTimeout(() => {
        response.setHeader("content-type", "application/json");
        response.end(JSON.stringify({name: "vorlan", "dist-tags": {latest: version},
                                     versions: {[version]: {name: "vorlan", version}}}));
    }, Number(delay));
});
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
JS
stalling_servers=""
start_stalling_server() {
    node "$work/stall.js" "$1" "$next" > "$work/stall-$1.port" &
    stalling_servers="$stalling_servers $!"
    for _ in $(seq 1 100); do
        [ -s "$work/stall-$1.port" ] && return 0
        sleep 0.1
    done
    echo "the server delaying by $1 did not start"
    exit 1
}
start_stalling_server never
start_stalling_server 1500
# Under set -e a failed command ends the trap with its status: a kill of servers already gone must not turn
# a pass into a failure, nor leave the registry and the work folder behind.
trap 'kill $stalling_servers 2>/dev/null || true; stop_server; rm -rf "$work"' EXIT
banner_with_registry_stalling() {
    local never slow begin
    never=$(cat "$work/stall-never.port") slow=$(cat "$work/stall-1500.port")
    mkdir -p "$HOME/.vorlan"
    echo key > "$HOME/.vorlan/work.key"
    begin=$EPOCHREALTIME
    run env -u npm_config_fetch_retries npm_config_registry="http://127.0.0.1:$never/" \
        npm_config_cache="$work/$1-never-cache" timeout 120 vorlan
    echo "figure: $label, with a registry that never answers, vorlan reached the list in" \
        "$(awk -v from="$begin" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }') s"
    out_starts_with '当前版本: %s\n\n' "$version" && grep -q 选择配置分组 "$work/out" ||
        fail "$label: banner with a registry that never answers: status $status, $(cat "$work/out")"
    begin=$EPOCHREALTIME
    run env -u npm_config_fetch_retries npm_config_registry="http://127.0.0.1:$slow/" \
        npm_config_cache="$work/$1-slow-cache" timeout 120 vorlan
    echo "figure: $label, with a registry answering after 1.5 s, vorlan reached the list in" \
        "$(awk -v from="$begin" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }') s"
    out_starts_with '当前版本: %s\n最新版本: %s\n%s\n\n' "$version" "$next" "$hint" && grep -q 选择配置分组 "$work/out" ||
        fail "$label: banner with a registry answering after 1.5 s: status $status, $(cat "$work/out")"
}
for npm_dir in $npms; do with "$npm_dir" banner_with_registry_stalling; done
kill $stalling_servers 2>/dev/null || true

step "done"
failures=$(wc -l < "$work/failures")
if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "registry test passed in $((SECONDS - started)) s"

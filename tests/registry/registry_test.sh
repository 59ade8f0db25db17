#!/usr/bin/env bash
# The npm package end to end, with the real npm client and a throwaway verdaccio registry on 127.0.0.1:
# publish the package and a higher version, install it globally, run the installed program's banner and
# `vorlan update`, then update again with the registry stopped.
#   registry_test.sh <linux vorlan> <windows vorlan.exe> <tools directory, where verdaccio is kept>
set -euo pipefail
linux=$(realpath "$1") windows=$(realpath "$2") tools=$3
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

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
started=$SECONDS
step() { echo "== $* (at $((SECONDS - started)) s)"; }
# Runs a command with its stdout, stderr and status kept in $work/out, $work/err, $status.
run() {
    set +e
    "$@" < /dev/null > "$work/out" 2> "$work/err"
    status=$?
    set -e
}
magic() { od -An -tx1 -N4 "$1" | tr -d ' \n'; }
# Whether the captured stdout begins with exactly the bytes printf makes of the arguments.
out_starts_with() {
    printf "$@" > "$work/expected"
    head -c "$(stat -c %s "$work/expected")" "$work/out" | cmp -s - "$work/expected"
}

# verdaccio comes from the public registry once and is reused by later runs. Each run installs into a
# folder of its own and only a complete install takes the final name, so runs side by side do not meet.
verdaccio="$tools/verdaccio-$verdaccio_version"
if [ ! -x "$verdaccio/node_modules/.bin/verdaccio" ]; then
    step "installing verdaccio $verdaccio_version into $tools"
    fresh="$verdaccio.new.$$"
    rm -rf "$fresh"
    mkdir -p "$fresh"
    echo '{"private": true}' > "$fresh/package.json"
    (cd "$fresh" && npm install "verdaccio@$verdaccio_version" --no-audit --no-fund --loglevel=error > install.log 2>&1) ||
        { cat "$fresh/install.log"; rm -rf "$fresh"; exit 1; }
    mv -T "$fresh" "$verdaccio" 2>/dev/null || rm -rf "$fresh"
fi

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
# npm 12 runs no install scripts unless they are allowed, also for the update that the program starts.
if [ "$(npm --version | cut -d. -f1)" -ge 12 ]; then echo "allow-scripts=vorlan" >> "$work/npmrc"; fi

step "packing and publishing"
version=$(node -p "require('$repo/npm/package.json').version")
next=$(node -p "const v = '$version'.split('.'); v[2] = +v[2] + 1; v.join('.')")
tarball=$("$repo/scripts/pack.sh" --linux "$linux" --windows "$windows" --out "$work/pack")
npm publish "$tarball" --loglevel=error > /dev/null
mkdir "$work/next"
tar xzf "$tarball" -C "$work/next"
sed -i "s/\"version\": \"$version\"/\"version\": \"$next\"/" "$work/next/package/package.json"
npm publish "$work/next/package" --loglevel=error > /dev/null

step "installing $version"
npm install -g --prefix "$work/scripts" "vorlan@$version" --loglevel=error > /dev/null
npm install -g --prefix "$work/noscripts" --ignore-scripts "vorlan@$version" --loglevel=error > /dev/null
installed="$work/scripts/lib/node_modules/vorlan"
[ "$(magic "$installed/bin/vorlan.exe")" = 7f454c46 ] || fail "with install scripts, bin/vorlan.exe is not the Linux program"
case "$(magic "$work/noscripts/lib/node_modules/vorlan/bin/vorlan.exe")" in
    4d5a*) ;;
    *) fail "without install scripts, bin/vorlan.exe is not the Windows program" ;;
esac

step "manual page and completions"
# npm links the manual page into the prefix's share/man, and man finds it there through the prefix's bin
# on PATH (it names the file the link leads to).
page=$(env -u MANPATH PATH="$work/scripts/bin:/usr/bin:/bin" man -w vorlan 2>&1) || true
[ "$page" -ef "$work/scripts/share/man/man1/vorlan.1" ] && cmp -s "$page" "$repo/man/vorlan.1" ||
    fail "man -w vorlan gave: $page"
for script in vorlan.bash _vorlan vorlan.fish; do
    cmp -s "$installed/completions/$script" "$repo/completions/$script" || fail "completions/$script is not installed"
done

# The installed command, as a user runs it: found on PATH, npm beside it, installing into the same prefix.
export PATH="$work/scripts/bin:$PATH" HOME="$work/home" npm_config_prefix="$work/scripts"
mkdir -p "$HOME/.vorlan"
echo key > "$HOME/.vorlan/work.key"
hint="提示: 有新版本可用，运行 'vorlan update' 升级"

run vorlan version
[ "$status" = 0 ] && [ "$(cat "$work/out")" = "vorlan version $version" ] ||
    fail "vorlan version: status $status, $(cat "$work/out" "$work/err")"

step "banner"
# Without a terminal the interactive run ends at the selection list, after the banner.
run vorlan
out_starts_with '当前版本: %s\n最新版本: %s\n%s\n\n' "$version" "$next" "$hint" || fail "banner: $(cat "$work/out")"

step "update"
run vorlan update
[ "$status" = 0 ] || fail "update: status $status, $(cat "$work/err")"
[ "$(head -n 1 "$work/out")" = "Updating vorlan..." ] && [ "$(tail -n 1 "$work/out")" = "Update completed!" ] ||
    fail "update printed: $(cat "$work/out")"
[ "$(node -p "require('$installed/package.json').version")" = "$next" ] || fail "the installed package is not $next"
[ "$(magic "$installed/bin/vorlan.exe")" = 7f454c46 ] || fail "after the update, bin/vorlan.exe is not the Linux program"
run vorlan version
[ "$status" = 0 ] || fail "the updated program does not run: $(cat "$work/err")"

step "update with the registry stopped"
stop_server
# npm would fall back on what it cached from the registry meanwhile.
export npm_config_cache="$work/empty-cache"
run vorlan update
[ "$status" = 1 ] || fail "update without a registry: status $status"
tail -n 1 "$work/err" | grep -qE '^Update failed: exit status [0-9]+$' || fail "update without a registry: $(cat "$work/err")"
run vorlan
out_starts_with '当前版本: %s\n\n' "$version" && ! grep -q 最新版本 "$work/out" ||
    fail "banner without a registry: $(cat "$work/out")"

step "done"
if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "registry test passed in $((SECONDS - started)) s"

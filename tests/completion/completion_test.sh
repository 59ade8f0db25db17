#!/usr/bin/env bash
# Tab completion as a user meets it: the shell runs with a clean configuration and the completion script
# in a tmux pane; each case types a command line, presses Tab and reads the screen back.
#   completion_test.sh <bash | bash-completion | zsh | fish> <completions directory>
# bash-completion is bash with the bash-completion package loading the script on demand, as it loads a
# file in /usr/share/bash-completion/completions.
set -euo pipefail
shell=$1 completions=$(realpath "$2")
command -v "${shell%-completion}" > /dev/null || { echo "$shell is not installed"; exit 1; }

work=$(mktemp -d)
# A server of its own, whether or not the test itself runs inside tmux.
unset TMUX
tmux=(tmux -u -S "$work/tmux.sock" -f /dev/null)
trap '"${tmux[@]}" kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
started=$SECONDS

# Groups with a blank, a non-ASCII name, shell characters and a hidden file; a directory and a file that
# are no groups.
home="$work/home"
groups=(work home 'my group' 中文组 "it's" 'x$y')
mkdir -p "$home/.vorlan/old.key"
for name in "${groups[@]}" .hidden; do printf 'sk-test' > "$home/.vorlan/$name.key"; done
touch "$home/.vorlan/notes.txt"
# fish, as with hidden files, lists a name that begins with a dot only once a dot is typed.
[ "$shell" = fish ] || groups+=(.hidden)
# A home with no .vorlan at all.
bare="$work/bare"
mkdir "$bare"
# The shell's own directory: were file names offered, or a group taken for one, work/ or zebra.txt would
# show on the line.
mkdir -p "$work/cwd/work"
touch "$work/cwd/zebra.txt"
commands=(help add new edit delete remove list version update hello)

case $shell in
    bash)
        start=(bash --norc --noprofile)
        setup="source '$completions/vorlan.bash'"
        ;;
    bash-completion)
        [ -f /usr/share/bash-completion/bash_completion ] || { echo "bash-completion is not installed"; exit 1; }
        mkdir -p "$work/bash-completion/completions"
        ln -s "$completions/vorlan.bash" "$work/bash-completion/completions/vorlan"
        start=(bash --norc --noprofile)
        setup="source /usr/share/bash-completion/bash_completion"
        ;;
    zsh)
        start=(zsh -f)
        setup="PS1='\$ '; fpath=('$completions' \$fpath); autoload -Uz compinit; compinit -u -d '$work/zcompdump'"
        ;;
    fish)
        start=(fish --no-config -C "function fish_prompt; echo -n '\$ '; end; set -g fish_greeting
            set -g fish_autosuggestion_enabled 0; source '$completions/vorlan.fish'")
        setup=""
        ;;
    *) echo "unknown shell $shell"; exit 2 ;;
esac

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
keys() { "${tmux[@]}" send-keys -t test "$@"; }
# The screen's text; trailing blanks are left out, and so are empty lines at the bottom.
screen() { printf '%s\n' "$("${tmux[@]}" capture-pane -p -t test)"; }
# Polls until the command given succeeds; gives up after five seconds.
wait_for() {
    local i
    for ((i = 0; i < 250; i++)); do
        "$@" && return 0
        sleep 0.02
    done
    return 1
}

# Starts the shell with the given home in a fresh pane and loads the completion.
start_shell() {
    "${tmux[@]}" kill-session -t test 2> /dev/null || true
    "${tmux[@]}" new-session -d -s test -x 120 -y 40 -c "$work/cwd" -- env -i HOME="$1" PATH=/usr/bin:/bin \
        TERM=xterm-256color LANG=C.UTF-8 PS1='$ ' INPUTRC=/dev/null HISTFILE= XDG_CONFIG_HOME="$work/xdg" \
        XDG_DATA_HOME="$work/xdg" BASH_COMPLETION_USER_DIR="$work/bash-completion" "${start[@]}"
    [ -z "$setup" ] || keys -l "$setup; clear" \; send-keys -t test Enter
    prompt() { [ "$(screen)" = '$' ]; }
    wait_for prompt || { echo "$shell did not start:"; screen; exit 1; }
}

# Types a line, presses Tab and then a marker that is new on every case, so that the marker on the screen
# tells that the Tab has been handled. The screen must then hold the prompt, the expected line and the
# marker, and nothing else. The line is cleared afterwards.
case_number=0
check_line() {
    local typed=$1 expected=$2 marker="@$((++case_number))"
    keys -l "$typed" \; send-keys -t test Tab \; send-keys -t test -l "$marker"
    marked() { shown=$(screen) && [[ $shown == *"$marker" ]]; }
    wait_for marked || true
    [ "$shown" = "\$ $expected$marker" ] || fail "'$typed' + Tab: expected '$expected', the screen shows:
$shown"
    keys C-u \; send-keys -t test C-l
}

# The words in a listing: the screen without its command lines, descriptions in parentheses and quoting
# backslashes, one word a line, sorted.
listed_words() {
    screen | awk '!/^\$ / { gsub(/\([^)]*\)|\\/, ""); for (i = 1; i <= NF; i++) print $i }' | sort -u
}
# Types a line and asks for the list of candidates (bash wants Tab twice): the words listed must be exactly
# the given ones.
check_list() {
    local typed=$1 expected
    shift
    expected=$(printf '%s\n' "$@" | tr ' ' '\n' | sort -u)
    keys -l "$typed" \; send-keys -t test Tab
    [[ $shell == bash* ]] && keys Tab
    complete_list() { [ "$(listed_words)" = "$expected" ]; }
    wait_for complete_list || fail "'$typed' + Tab: expected the list $*, the screen shows:
$(screen)"
    keys C-u \; send-keys -t test C-l
}

# Each row: what is typed | the line after Tab |. A line left as it was means nothing was offered.
check_lines() {
    local typed expected
    while IFS='|' read -r typed expected _; do check_line "$typed" "$expected"; done
}

start_shell "$home"
check_lines <<'ROWS'
vorlan w|vorlan work |
vorlan ed|vorlan edit |
vorlan my|vorlan my\ group |
vorlan my\ g|vorlan my\ group |
vorlan 'my|vorlan 'my group' |
vorlan "my|vorlan "my group" |
vorlan 中|vorlan 中文组 |
vorlan it|vorlan it\'s |
vorlan x|vorlan x\$y |
vorlan "x|vorlan "x\$y" |
vorlan .h|vorlan .hidden |
vorlan edit h|vorlan edit home |
vorlan delete 中|vorlan delete 中文组 |
vorlan remove m|vorlan remove my\ group |
vorlan add w|vorlan add w|
vorlan new z|vorlan new z|
vorlan home wo|vorlan home wo|
vorlan list wo|vorlan list wo|
vorlan edit work wo|vorlan edit work wo|
vorlan ol|vorlan ol|
vorlan no|vorlan no|
ROWS
check_list "vorlan " "${commands[@]}" "${groups[@]}"
check_list "vorlan edit " "${groups[@]}"

start_shell "$bare"
check_lines <<'ROWS'
vorlan up|vorlan update |
vorlan wo|vorlan wo|
vorlan edit w|vorlan edit w|
ROWS
check_list "vorlan " "${commands[@]}"

if [ "$failures" -ne 0 ]; then
    echo "$shell: $failures failure(s)"
    exit 1
fi
echo "$shell: $case_number lines and 3 lists completed as expected in $((SECONDS - started)) s"

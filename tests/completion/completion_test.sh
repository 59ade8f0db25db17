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
# A link to a directory is a group, as `vorlan list` shows it.
mkdir "$work/linked"
ln -s "$work/linked" "$home/.vorlan/link.key"
groups+=(link)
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
# Names that readline splits (":" and "=" are in COMP_WORDBREAKS) or that are not UTF-8, as POSIX allows;
# kept apart, as a terminal cannot show a list holding a byte that is no text.
odd="$work/odd"
mkdir -p "$odd/.vorlan"
for name in work 中文组 zh中文 x:y e=q $'bad\xff'; do printf 'sk-test' > "$odd/.vorlan/$name.key"; done
# A stand-in vorlan tells what the command receives: the bytes of its arguments, in hex, each ended by 00.
mkdir "$work/bin"
hex() { printf '%s\0' "$@" | od -An -tx1 -v | tr -d ' \n'; }
cat > "$work/bin/vorlan" <<EOF
#!/bin/sh
$(declare -f hex)
echo "received: \$(hex "\$@")"
EOF
chmod +x "$work/bin/vorlan"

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
prompt() { [ "$(screen)" = '$' ]; }
# Polls until the command given succeeds; gives up after five seconds.
wait_for() {
    local i
    for ((i = 0; i < 250; i++)); do
        "$@" && return 0
        sleep 0.02
    done
    return 1
}

# Starts the shell with the given home in a fresh pane and loads the completion; the locale is C.UTF-8
# unless a second argument gives another, or is empty, which leaves LANG unset (the C locale).
start_shell() {
    local lang=${2-C.UTF-8}
    # A session that outlives the others, so that the server does not exit between two of them and refuse
    # the next one ("server exited unexpectedly").
    "${tmux[@]}" has-session -t keep 2> /dev/null || "${tmux[@]}" new-session -d -s keep -- sleep 3600
    "${tmux[@]}" kill-session -t test 2> /dev/null || true
    "${tmux[@]}" new-session -d -s test -x 120 -y 40 -c "$work/cwd" -- env -i HOME="$1" \
        PATH="$work/bin:/usr/bin:/bin" ${lang:+LANG=$lang} TERM=xterm-256color PS1='$ ' INPUTRC=/dev/null HISTFILE= XDG_CONFIG_HOME="$work/xdg" \
        XDG_DATA_HOME="$work/xdg" BASH_COMPLETION_USER_DIR="$work/bash-completion" "${start[@]}"
    [ -z "$setup" ] || keys -l "$setup; clear" \; send-keys -t test Enter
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

# The words in a listing: the screen without its command lines, descriptions (fish's in parentheses, zsh's
# after "--") and quoting backslashes, one word a line, sorted.
listed_words() {
    screen | awk '!/^\$ / { gsub(/\([^)]*\)| -- .*|\\/, ""); for (i = 1; i <= NF; i++) print $i }' | sort -u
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

# Types a line, presses Tab and Enter: the stand-in vorlan must receive exactly the given arguments.
check_received() {
    local typed=$1 want got
    shift
    want="received: $(hex "$@")"
    keys -l "$typed" \; send-keys -t test Tab \; send-keys -t test Enter
    received() { got=$(screen | grep '^received: ') && [ -n "$got" ]; }
    wait_for received || true
    [ "$got" = "$want" ] || fail "'$typed' + Tab ($context): expected the command to receive $want, the screen shows:
$(screen)"
    clear_screen
}
# A line left open (a quote that a failed completion did not close) is given up with Ctrl-C.
clear_screen() {
    keys C-u \; send-keys -t test C-l
    wait_for prompt && return
    keys C-c
    sleep 0.5
    keys C-u \; send-keys -t test C-l
    wait_for prompt || { echo "$shell does not clear its screen:"; screen; exit 1; }
}

# fish and zsh describe the command words in the listing as `vorlan help` does (zsh puts words with the
# same description on one line).
check_descriptions() {
    local pair missing
    keys -l "vorlan " \; send-keys -t test Tab
    described() {
        missing=""
        for pair in help:显示此帮助 add:添加新分组 new:添加新分组 edit:编辑分组 delete:删除分组 remove:删除分组 \
            list:列出所有分组 version:显示版本 update:更新到最新版本; do
            screen | grep -qE "(^| )${pair%%:*}( +[a-z]+)* +(\(|-- )${pair#*:}" || missing+=" $pair"
        done
        [ -z "$missing" ]
    }
    wait_for described || fail "'vorlan ' + Tab: not described:$missing; the screen shows:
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
vorlan 'edit' h|vorlan 'edit' home |
vorlan edit li|vorlan edit link |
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
[[ $shell == bash* ]] || check_descriptions

start_shell "$bare"
check_lines <<'ROWS'
vorlan up|vorlan update |
vorlan wo|vorlan wo|
vorlan edit w|vorlan edit w|
ROWS
check_list "vorlan " "${commands[@]}"

# What the command receives, in the locale of the tests and in the C locale, where a name must not come
# out as escapes of its bytes.
for lang in C.UTF-8 ''; do
    context="LANG=${lang:-(unset)}"
    start_shell "$odd" "$lang"
    # zsh's line editor cannot take a typed character that is not ASCII in the C locale (it becomes
    # <ffffffff>); the row after it completes one all the same.
    [[ $shell == zsh && -z $lang ]] || check_received 'vorlan 中' 中文组
    check_received 'vorlan zh' zh中文
    check_received 'vorlan ba' $'bad\xff'
    check_received 'vorlan x:' x:y
    check_received 'vorlan e=' e=q
    check_received 'vorlan edit x:' edit x:y
    check_received 'vorlan delete e=' delete e=q
    check_received "vorlan 'x:" x:y
    check_received 'vorlan "e=' e=q
done

# The user's shell options (fish has none of these): with globbing off the groups are still found; bash
# with set -e must not die of a command of the completion that fails, nor break with set -u, pipefail or
# its glob and match settings. Each case runs vorlan afterwards, which tells that the shell still answers.
options=()
case $shell in
    bash*) options=("set -f" "set -euo pipefail; shopt -s failglob nullglob nocasematch nocaseglob") ;;
    zsh) options=("setopt noglob") ;;
esac
for context in "${options[@]}"; do
    start_shell "$odd"
    keys -l "$context" \; send-keys -t test Enter
    clear_screen
    check_received 'vorlan wo' work
    check_received 'vorlan edit 中' edit 中文组
    check_received 'vorlan x:' x:y
    check_received 'vorlan ed' edit
    check_received 'vorlan edit zz' edit zz
    check_received 'vorlan list w' list w
done

# Every quoting context against names that quoting has to survive, each name alone in ~/.vorlan (read at
# every Tab, so one shell serves them all): `vorlan edit `, the context's opening quote, Tab and Enter.
# fish has no $'...'; it lists a hidden name only once its dot is typed, and one beginning with ~ only
# once the ~ is typed escaped or quoted (fish would put it on the line unescaped). zsh offers a name that
# is not valid text outside quotes and inside $'...' only.
hostile="$work/hostile"
mkdir -p "$hostile/.vorlan"
only_group() {
    find "$hostile/.vorlan" -mindepth 1 -delete
    printf 'sk-test' > "$hostile/.vorlan/$1.key"
}
contexts=('' "'" '"')
[ "$shell" = fish ] || contexts+=("\$'")
hostile_names=('a!-1' '!x' 'x!' "'abc" "'a'b" "it'" '~root' 'my "\`$(id)*' '.x:y=q' $'bad\xff')
start_shell "$hostile"
# The history holds a command, so that a ! that history expansion reads picks up something to show.
keys -l 'echo "$(echo HISTORY)"' \; send-keys -t test Enter
clear_screen
for name in "${hostile_names[@]}"; do
    [[ $shell == fish && $name == .* ]] && continue
    only_group "$name"
    context="the group '$name' alone"
    for opening in "${contexts[@]}"; do
        if [[ $shell == fish && -z $opening && $name == '~'* ]]; then
            check_received "vorlan edit $opening" edit
        elif [[ $shell == zsh && $name == bad* && $opening == [\'\"] ]]; then
            # zsh's line editor writes a byte that is no character as $'\ooo', no escape inside quotes.
            check_line "vorlan edit $opening" "vorlan edit $opening"
        else
            check_received "vorlan edit $opening" edit "$name"
        fi
    done
    [[ $name != '~'* ]] || check_received 'vorlan edit \~' edit "$name"
done
# bash: readline replaces only the text after a word-break character typed in the word (with hostcomplete
# on, the text from an "@" on), and takes the \' of a $'...' quote for its end. Each row: the group alone,
# what is typed after `vorlan `, the arguments vorlan must receive; with hostcomplete on and off.
if [[ $shell == bash* ]]; then
    for context in "shopt -s hostcomplete" "shopt -u hostcomplete"; do
        keys -l "$context" \; send-keys -t test Enter
        clear_screen
        while IFS='|' read -r name typed args; do
            only_group "$name"
            IFS='|' read -ra args <<< "$args"
            check_received "vorlan $typed" "${args[@]}"
        done <<'ROWS'
a@b|a@|a@b
a@b|edit a@|edit|a@b
a@b|edit "a@|edit|a@b
a@b|edit 'a@|edit|a@b
a@b|edit $'a@|edit|a@b
a@b|edit a\@|edit|a@b
a@b|edit "a"@|edit|a@b
@b|edit @|edit|@b
@b|edit '@|edit|@b
x:y=z@w>v<u|edit x:y=z@|edit|x:y=z@w>v<u
x:y=z@w>v<u|edit x:y=z@w\>v|edit|x:y=z@w>v<u
x:y=z@w>v<u|edit "x:y=z@w>v<|edit|x:y=z@w>v<u
x:y=z@w>v<u|edit 'x:y=z@w>|edit|x:y=z@w>v<u
x:y=z@w>v<u|edit $'x:y=z@w>v<|edit|x:y=z@w>v<u
x:y=z@w>v<u|edit x":y"=z@|edit|x:y=z@w>v<u
a&b|edit a\&|edit|a&b
a&b|edit "a&|edit|a&b
a(b|edit 'a(|edit|a(b
it's|edit $'it\'|edit|it's
it's|edit it\'|edit|it's
it's|edit "it'|edit|it's
a'b'c|edit $'a\'|edit|a'b'c
a'b'c|edit $'a\'b\'|edit|a'b'c
a'b:c|edit $'a\'b:|edit|a'b:c
it's x|edit $'it\'s '|edit|it's x
ROWS
    done
fi
if [[ $shell == bash* ]]; then
    # Names that part where each needs quoting: the common beginning that Tab puts on the line is that of the
    # names, quoted, never the start of one name's quoting (a \ alone would go on the line, and Enter would
    # continue it). Each row: the groups, what is typed after `vorlan edit `, the line after Tab; then, with
    # the rest of one name typed, that name must be received. Up to four names can part at such characters
    # (\c, 'c', "c" and $'\ooo' begin differently).
    parting="$work/parting"
    mkdir -p "$parting/.vorlan"
    start_shell "$parting"
    while IFS='|' read -r names typed line rest name; do
        find "$parting/.vorlan" -mindepth 1 -delete
        IFS=' ' read -ra names <<< "$names"
        for group in "${names[@]}"; do printf 'sk-test' > "$parting/.vorlan/${group//_/ }.key"; done
        context="the groups ${names[*]}"
        check_line "vorlan edit $typed" "vorlan edit $line"
        check_received "vorlan edit $line$rest" edit "${name//_/ }"
    done <<'ROWS'
a'1 a"1|a|a|\'|a'1
a'1 a"1|a|a|'"'|a"1
xa'1 xa"1|x|xa|\"|xa"1
a'1 a"1 a_1 a&1|a|a|\&|a&1
a'1 a"1 a_1 a$1|a|a|\ |a 1
ab'1 ab'2|a|ab\'|2|ab'2
ROWS

fi
# A name holding a control character is not offered in bash and fish, whatever the quoting.
if [[ $shell == bash* || $shell == fish ]]; then
    only_group $'tab\there'
    check_lines <<'ROWS'
vorlan edit t|vorlan edit t|
vorlan t|vorlan t|
vorlan edit 't|vorlan edit 't|
vorlan edit "t|vorlan edit "t|
ROWS
fi

# Without HOME, or with it empty, vorlan takes the home of the user's entry in the password database, and
# so do the scripts (fish and zsh set HOME themselves when it is unset). The shell runs in a mount namespace
# (in a user namespace, where it is uid 0) with a password database of the test's own over /etc/passwd; the
# working directory's .vorlan is no longer the one read.
database_home="$work/database-home"
mkdir -p "$database_home/.vorlan" "$work/cwd/.vorlan"
printf 'sk-test' > "$database_home/.vorlan/in-database-home.key"
printf 'sk-test' > "$work/cwd/.vorlan/in-working-directory.key"
printf 'root:x:0:0:root:%s:/bin/sh\n' "$database_home" > "$work/passwd"
# A database that does not name the user: vorlan then reads the working directory's .vorlan.
printf 'nobody:x:65534:65534:nobody:%s:/bin/sh\n' "$database_home" > "$work/passwd-without"
if unshare -rm /bin/true 2> /dev/null; then
    # zsh and fish set HOME themselves when it is unset, from the database, and fish when it is empty too:
    # only what they then leave to the script is checked.
    withouts=(unset-without empty-without)
    [ "$shell" != zsh ] || withouts=(empty-without)
    [ "$shell" != fish ] || withouts=()
    for home in unset empty "${withouts[@]}"; do
        passwd=$work/passwd
        [ "${home%-without}" = "$home" ] || passwd=$work/passwd-without
        home_entry=()
        [ "${home%-without}" = unset ] || home_entry=(HOME=)
        "${tmux[@]}" kill-session -t test 2> /dev/null || true
        "${tmux[@]}" new-session -d -s test -x 120 -y 40 -c "$work/cwd" -- unshare -rm /bin/sh -c \
            'mount --bind "$0" /etc/passwd && exec "$@"' "$passwd" \
            env -i "${home_entry[@]}" PATH="$work/bin:/usr/bin:/bin" LANG=C.UTF-8 TERM=xterm-256color \
            PS1='$ ' INPUTRC=/dev/null HISTFILE= XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" \
            BASH_COMPLETION_USER_DIR="$work/bash-completion" "${start[@]}"
        [ -z "$setup" ] || keys -l "$setup; clear" \; send-keys -t test Enter
        wait_for prompt || { echo "$shell did not start with HOME $home:"; screen; exit 1; }
        if [ "$passwd" = "$work/passwd" ]; then
            check_lines <<'ROWS'
vorlan edit in|vorlan edit in-database-home |
vorlan in-w|vorlan in-w|
ROWS
        else
            check_lines <<'ROWS'
vorlan edit in|vorlan edit in-working-directory |
vorlan in-d|vorlan in-d|
ROWS
        fi
    done
else
    echo "skipped: no user and mount namespaces here, for the home without HOME"
fi
rm -r "$work/cwd/.vorlan"

if [ "$failures" -ne 0 ]; then
    echo "$shell: $failures failure(s)"
    exit 1
fi
echo "$shell: $case_number lines, 3 lists and the received arguments completed as expected in $((SECONDS - started)) s"

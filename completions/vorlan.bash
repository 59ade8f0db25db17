# bash completion for vorlan                                 -*- shell-script -*-
#
# Completes the command words and the names of the groups in ~/.vorlan. Load it with
#   source /path/to/vorlan.bash
# or install it as /usr/share/bash-completion/completions/vorlan for bash-completion to load on demand.

_vorlan() {
    local words=() file name i restore IFS=$'\n'
    case $COMP_CWORD in
        1) words=(help add new edit delete remove list version update hello) ;;
        2) case ${COMP_WORDS[1]} in
               edit | delete | remove) ;;
               *) return 0 ;;
           esac ;;
        *) return 0 ;;
    esac

    # A group is a file *.key in ~/.vorlan, hidden ones included; directories are not groups. The user's
    # glob settings must neither hide a group nor print an error.
    restore=$(shopt -p nullglob dotglob failglob nocaseglob)
    shopt -s nullglob dotglob
    shopt -u failglob nocaseglob
    for file in "$HOME"/.vorlan/*.key; do
        [[ -d $file && ! -L $file ]] && continue
        name=${file##*/}
        name=${name%.key}
        # An empty name cannot be typed, and a control character would break the list.
        [[ -n $name && $name != *[[:cntrl:]]* ]] && words+=("$name")
    done
    eval "$restore"

    # compgen expands its word list, so every word goes in quoted and comes out as it was; compgen also
    # takes the quoting off what has been typed so far.
    mapfile -t COMPREPLY < <(compgen -W "$(printf '%q\n' "${words[@]}")" -- "$2")
    case ${COMP_WORDS[COMP_CWORD]} in
        # Inside a quote the user opened, readline quotes file names to match, and closes the quote.
        [\'\"]*) compopt -o filenames 2> /dev/null ;;
        # Outside quotes readline would leave a $, a ` or a leading ~ as they are, taking them for
        # expansions; it would also add a slash to a name that is a directory here. Quote them instead.
        *) for i in "${!COMPREPLY[@]}"; do printf -v "COMPREPLY[$i]" %q "${COMPREPLY[i]}"; done ;;
    esac
}

complete -F _vorlan vorlan

# ex: filetype=sh

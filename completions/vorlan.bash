# bash completion for vorlan                                 -*- shell-script -*-
#
# Completes the command words and the names of the groups in ~/.vorlan. Load it with
#   source /path/to/vorlan.bash
# or install it as /usr/share/bash-completion/completions/vorlan for bash-completion to load on demand.
#
# A group name may hold any byte but "/" and NUL. Readline splits words at COMP_WORDBREAKS (":" and "="
# among them), and compgen expands its word list and printf %q quotes by the locale, so the function reads
# the line itself, matches by prefix and quotes what it offers.

# Splits the line up to the cursor into shell words, without their quoting. Sets _vorlan_words to the
# finished words, _vorlan_cur to the word under the cursor, _vorlan_quote to the quote it leaves open (' or "
# or nothing) and _vorlan_lead to the part of it before the text readline replaces: after an open quote,
# else after the last unquoted character of COMP_WORDBREAKS.
_vorlan_parse() {
    local line=$1 c i quote="" word="" lead="" quote_lead="" started=""
    _vorlan_words=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote="" || word+=$c
        elif [[ $quote == '"' ]]; then
            if [[ $c == '"' ]]; then
                quote=""
            elif [[ $c == '\' && ${line:i+1:1} == [\$\`\"\\] ]]; then
                word+=${line:i+1:1}
                ((i++))
            else
                word+=$c
            fi
        elif [[ $c == [$' \t\n'] ]]; then
            [[ -n $started ]] && _vorlan_words+=("$word")
            word="" lead="" started=""
        else
            started=1
            case $c in
                \\) word+=${line:i+1:1}; ((i++)) ;;
                [\'\"]) quote=$c quote_lead=$word ;;
                *)
                    word+=$c
                    [[ $COMP_WORDBREAKS == *"$c"* ]] && lead=$word
                    ;;
            esac
        fi
    done
    _vorlan_cur=$word _vorlan_quote=$quote _vorlan_lead=$lead
    [[ -n $quote ]] && _vorlan_lead=$quote_lead
    return 0
}

# Quotes a text for the place it goes: inside the quote left open, which readline then closes, or bare.
_vorlan_quote_for() {
    local text=$1
    case $_vorlan_quote in
        "'") text=${text//\'/\'\\\'\'} ;;
        '"') text=${text//\\/\\\\} text=${text//\"/\\\"} text=${text//\$/\\\$} text=${text//\`/\\\`} ;;
        *)
            local c i quoted=""
            for ((i = 0; i < ${#text}; i++)); do
                c=${text:i:1}
                [[ $c == [$' \t\n!"#$&\'()*;<>?[\\]^`{|}~'] ]] && quoted+=\\
                quoted+=$c
            done
            text=$quoted
            ;;
    esac
    # A text ending in an escaped quote would leave readline no quote to close: close it here.
    [[ -n $_vorlan_quote && $text == *"$_vorlan_quote" ]] && text+=$_vorlan_quote
    printf -v _vorlan_quoted %s "$text"
}

_vorlan() {
    # Bytes, not characters: COMP_POINT counts bytes, and a name need not be valid text.
    local LC_ALL=C
    local -
    set +f
    local _vorlan_words _vorlan_cur _vorlan_quote _vorlan_lead _vorlan_quoted candidates=() file name
    local restore
    _vorlan_parse "${COMP_LINE:0:COMP_POINT}"
    COMPREPLY=()
    case ${#_vorlan_words[@]} in
        1) candidates=(help add new edit delete remove list version update hello) ;;
        2) case ${_vorlan_words[1]} in
               edit | delete | remove) ;;
               *) return 0 ;;
           esac ;;
        *) return 0 ;;
    esac

    # A group is a file *.key in ~/.vorlan, hidden ones included; directories are not groups. The user's
    # glob and match settings must neither hide a group nor print an error.
    restore=$(shopt -p nullglob dotglob failglob nocaseglob nocasematch)
    shopt -s nullglob dotglob
    shopt -u failglob nocaseglob nocasematch
    for file in "$HOME"/.vorlan/*.key; do
        [[ -d $file && ! -L $file ]] && continue
        name=${file##*/}
        name=${name%.key}
        # An empty name cannot be typed, and a control character (C0, DEL or, in UTF-8, C1) would break
        # the line.
        [[ -n $name && $name != *[[:cntrl:]]* && $name != *$'\xc2'[$'\x80'-$'\x9f']* ]] && candidates+=("$name")
    done
    eval "$restore"

    for name in "${candidates[@]}"; do
        [[ $name == "$_vorlan_cur"* ]] || continue
        _vorlan_quote_for "${name:${#_vorlan_lead}}"
        COMPREPLY+=("$_vorlan_quoted")
    done
}

complete -F _vorlan vorlan

# ex: filetype=sh

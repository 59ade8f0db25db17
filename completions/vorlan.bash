# bash completion for vorlan                                 -*- shell-script -*-
#
# Completes the command words and the names of the groups in ~/.vorlan. Load it with
#   source /path/to/vorlan.bash
# or install it as /usr/share/bash-completion/completions/vorlan for bash-completion to load on demand.
#
# A group name may hold any byte but "/" and NUL. Readline replaces only the text after a character of
# COMP_WORDBREAKS (":" and "=" among them; with hostcomplete on, the text begins at an "@"), and compgen
# expands its word list and printf %q quotes by the locale, so the function reads the line itself, matches
# by prefix and quotes what it offers for the text bash hands it as the word to complete.

# Splits the line up to the cursor into shell words, without their quoting. Sets _vorlan_words to the
# finished words, _vorlan_cur to the word under the cursor, _vorlan_quote to the quote it leaves open (' or
# " or $' or nothing) and _vorlan_start to where that word begins in the line. _vorlan_unknown is set when
# the word holds a $'...' escape that no group name can match (a control character) or that is not read
# here.
_vorlan_parse() {
    local line=$1 c i quote="" word="" started=""
    _vorlan_words=() _vorlan_unknown="" _vorlan_start=0
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote="" || word+=$c
        elif [[ $quote == "\$'" ]]; then
            if [[ $c == "'" ]]; then
                quote=""
            elif [[ $c == '\' ]]; then
                ((++i))
                case ${line:i:1} in
                    [\\\'\"?]) word+=${line:i:1} ;;
                    *) _vorlan_unknown=1 ;;
                esac
            else
                word+=$c
            fi
        elif [[ $quote == '"' ]]; then
            if [[ $c == '"' ]]; then
                quote=""
            elif [[ $c == '\' && ${line:i+1:1} == [\$\`\"\\] ]]; then
                word+=${line:i+1:1}
                ((++i))
            else
                word+=$c
            fi
        elif [[ $c == [$' \t\n'] ]]; then
            [[ -n $started ]] && _vorlan_words+=("$word")
            word="" started="" _vorlan_unknown="" _vorlan_start=$((i + 1))
        else
            started=1
            case $c in
                \\) word+=${line:i+1:1}; ((++i)) ;;
                [\'\"]) quote=$c ;;
                \$)
                    case ${line:i+1:1} in
                        \') quote="\$'"; ((++i)) ;;
                        \") quote='"'; ((++i)) ;;
                        *) word+=$c ;;
                    esac
                    ;;
                *) word+=$c ;;
            esac
        fi
    done
    _vorlan_cur=$word _vorlan_quote=$quote
    return 0
}

# The quote readline takes to be open at the end of a line, which it closes after a single match: it
# knows ' and " alone, so it reads the \' of a $'...' quote as its end.
_vorlan_readline_quote() {
    local line=$1 c i quote=""
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $quote != "'" && $c == '\' ]]; then
            ((++i))
        elif [[ -n $quote ]]; then
            [[ $c == "$quote" ]] && quote=""
        elif [[ $c == [\'\"] ]]; then
            quote=$c
        fi
    done
    _vorlan_rl_quote=$quote
    return 0
}

# Whether a character needs quoting outside quotes.
_vorlan_special() {
    [[ $1 == [$' \t\n!"#$&\'()*;<>?[\\]^`{|}~'] || $1 == "$hc" ]]
}

# Readline inserts the longest common beginning of the replies; outside quotes, two replies whose names part
# at characters that both take a backslash would share it, and a dangling \ would go on the line. As bash
# does for file names, the common beginning is worked out before quoting: where the names part, each
# character that needs quoting is quoted in a way of its own (\c, 'c', "c", $'\ooo'), so the replies part
# there too. Sets _vorlan_styles to a style for each of the names given ("" for the usual backslash).
_vorlan_part_styles() {
    local names=("$@") common name c style used="" hc=${histchars-!} i
    hc=${hc:0:1}
    _vorlan_styles=() _vorlan_part=0
    ((${#names[@]} > 1)) || return 0
    common=${names[0]}
    for name in "${names[@]}"; do
        while [[ $name != "$common"* ]]; do common=${common:0:${#common}-1}; done
    done
    _vorlan_part=${#common}
    for i in "${!names[@]}"; do
        c=${names[i]:_vorlan_part:1} style=""
        if [[ -n $c ]] && _vorlan_special "$c"; then
            for style in '\' "'" '"' '$' none; do
                [[ $used == *"$style"* ]] && continue
                [[ $style == "'" && $c == "'" ]] && continue
                [[ $style == '"' && ( $c == [\"\$\`\\] || $c == "$hc" ) ]] && continue
                break
            done
            [[ $style == none ]] || used+=$style
            [[ $style == '\' || $style == none ]] && style=""
        fi
        _vorlan_styles[i]=$style
    done
    return 0
}

# Quotes a text for the place it goes: inside the quote left open, which readline then closes, or bare.
# History expansion acts on its character (! unless histchars says otherwise) outside single quotes, and
# inside double quotes a backslash would stay in the word: there it is escaped outside the quotes.
_vorlan_quote_for() {
    local text=$1 hc=${histchars-!} close=$_vorlan_close
    hc=${hc:0:1}
    case $_vorlan_quote in
        "'") text=${text//\'/"'\\''"} ;;
        "\$'")
            # As octal escapes, a quote or the history character cannot end the quote early for
            # history expansion, which does not read $'...'.
            text=${text//\\/"\\\\"} text=${text//\'/"\\047"}
            [[ -n $hc ]] && text=${text//"$hc"/"\\$(printf %03o "'$hc")"}
            ;;
        '"')
            text=${text//\\/"\\\\"} text=${text//\"/"\\\""} text=${text//\$/"\\\$"} text=${text//\`/"\\\`"}
            [[ -n $hc ]] && text=${text//"$hc"/"\"\\$hc\""}
            ;;
        *)
            local c i quoted=""
            for ((i = 0; i < ${#text}; i++)); do
                c=${text:i:1}
                if ((i == _vorlan_alt_at)); then
                    case $_vorlan_alt_style in
                        "'") quoted+="'$c'" ;;
                        '"') quoted+="\"$c\"" ;;
                        '$') quoted+="\$'\\$(printf %03o "'$c")'" ;;
                    esac
                    continue
                fi
                _vorlan_special "$c" && quoted+=\\
                quoted+=$c
            done
            text=$quoted
            ;;
    esac
    if [[ -n $close ]]; then
        # Readline takes a text that begins with the open quote for one that brings its own and drops
        # the user's: give it one to drop.
        [[ $text == "$close"* ]] && text=$close$text
        # A text ending in a quote would leave readline no quote to close: close it here.
        [[ $text == *"$close" ]] && text+=$close
    fi
    printf -v _vorlan_quoted %s "$text"
}

# Runs under the options of the user's interactive shell: no command may fail where set -e (or an ERR
# trap) would act, no variable may be unset for set -u, and the glob and match settings are its own.
_vorlan() {
    # COMP_POINT counts characters of the user's locale; from then on bytes, as a name need not be
    # valid text.
    local line=${COMP_LINE:0:COMP_POINT}
    local LC_ALL=C IFS=$' \t\n'
    local -
    set +f
    local _vorlan_words _vorlan_cur _vorlan_quote _vorlan_start _vorlan_quoted _vorlan_unknown _vorlan_rl_quote
    local _vorlan_close _vorlan_opening=""
    local candidates=() matched=() file name restore text=${2-} cur word kept lead home i
    local _vorlan_styles _vorlan_part _vorlan_alt_at=-1 _vorlan_alt_style=""
    restore=$(shopt -p nullglob dotglob failglob nocaseglob nocasematch) || :
    shopt -s nullglob dotglob
    shopt -u failglob nocaseglob nocasematch
    _vorlan_parse "$line"
    COMPREPLY=()
    case ${#_vorlan_words[@]} in
        1) candidates=(help add new edit delete remove list version update hello) ;;
        2) case ${_vorlan_words[1]} in
               edit | delete | remove) ;;
               *) _vorlan_unknown=1 ;;
           esac ;;
        *) _vorlan_unknown=1 ;;
    esac

    # Readline replaces the text bash hands over as the word ($2), the end of the word up to the cursor,
    # and closes the quote it takes to be open before it; it knows ' and " alone, so a \' inside $'...'
    # ends the quote for it (bash then hands over the whole word). What it keeps of the word is read as
    # the shell reads it; where readline alone sees a ' open, the reply opens a $'...' for it to close.
    cur=$_vorlan_cur
    word=${line:_vorlan_start}
    if [[ -z $_vorlan_unknown && $word == *"$text" ]]; then
        kept=${word:0:${#word}-${#text}}
        _vorlan_readline_quote "${line:0:${#line}-${#text}}"
        _vorlan_parse "$kept"
        lead=$_vorlan_cur _vorlan_close=$_vorlan_rl_quote
        if [[ ${_vorlan_quote: -1} == "$_vorlan_rl_quote" ]]; then
            [[ -z $_vorlan_rl_quote || $kept == *"$_vorlan_rl_quote" ]] || _vorlan_unknown=1
        elif [[ -z $_vorlan_quote && $kept == *"$_vorlan_rl_quote" && $_vorlan_rl_quote == "'" ]]; then
            _vorlan_quote="\$'" _vorlan_opening="\$'"
        else
            _vorlan_unknown=1
        fi
    else
        _vorlan_unknown=1
    fi

    # A group is a file *.key in ~/.vorlan, hidden ones included, and a link to a directory too, as
    # `vorlan list` shows it; a directory is none.
    if [[ -z $_vorlan_unknown ]]; then
        # Without HOME, or with it empty, vorlan takes the home the password database names, as bash's ~
        # does for an unset HOME; when there is none either, .vorlan in the current directory.
        # On Linux vorlan reads /etc/passwd itself, the first line of its uid; none: the current directory.
        home=${HOME-}
        if [[ -z $home && $OSTYPE == linux* ]]; then
            local line entry='^([^+:-][^:]*)?:[^:]*:'$UID':[^:]*:[^:]*:([^:]*):'
            while IFS= read -r line; do
                [[ $line =~ $entry ]] && { home=${BASH_REMATCH[2]}; break; }
            done < /etc/passwd 2> /dev/null
        elif [[ -z $home ]]; then
            home=$(unset HOME && printf %s ~) || home=""
            [[ $home != "~" ]] || home=""
        fi
        for file in ${home:+"$home"/}.vorlan/*.key; do
            [[ -d $file && ! -L $file ]] && continue
            name=${file##*/}
            name=${name%.key}
            # An empty name cannot be typed, and a control character (C0, DEL or, in UTF-8, C1) would
            # break the line.
            [[ -n $name && $name != *[[:cntrl:]]* && $name != *$'\xc2'[$'\x80'-$'\x9f']* ]] && candidates+=("$name")
        done
        for name in "${candidates[@]}"; do
            [[ $name == "$cur"* ]] && matched+=("${name:${#lead}}")
        done
        _vorlan_part_styles "${matched[@]}"
        for i in "${!matched[@]}"; do
            # Only outside quotes: inside them the user's own open quote is what the line continues.
            _vorlan_alt_at=-1 _vorlan_alt_style=${_vorlan_styles[i]-}
            [[ -z $_vorlan_quote && -n $_vorlan_alt_style ]] && _vorlan_alt_at=$_vorlan_part
            _vorlan_quote_for "${matched[i]}"
            COMPREPLY+=("$_vorlan_opening$_vorlan_quoted")
        done
    fi
    eval "$restore"
    return 0
}

complete -F _vorlan vorlan

# ex: filetype=sh

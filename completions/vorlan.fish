# fish completion for vorlan: the command words and the names of the groups in ~/.vorlan. Install it as
# ~/.config/fish/completions/vorlan.fish, or source it.

# The group names: the files *.key in ~/.vorlan, hidden ones included; directories are not groups.
function __vorlan_groups
    # fish puts a completion of an empty word on the line with its leading ~ unescaped, where it would
    # expand to a home directory: such a name is offered once its ~ is typed, escaped or quoted, as a
    # hidden one once its dot is.
    set -l token (commandline -ct)
    for file in $HOME/.vorlan/*.key $HOME/.vorlan/.*.key
        test -d $file; and not test -L $file; and continue
        # A control character would break the list.
        string match -qr '[[:cntrl:]]' -- $file; and continue
        test -z "$token"; and string match -qr '/~[^/]*$' -- $file; and continue
        string replace -r '^.*/(.+)\.key$' '$1' -- $file
    end
end

# Whether the word being completed is the first argument, or the group after edit, delete or remove.
function __vorlan_first_word
    test (count (commandline -opc)) -eq 1
end

function __vorlan_group_word
    set -l words (commandline -opc)
    test (count $words) -eq 2; and contains -- $words[2] edit delete remove
end

complete -c vorlan -f
# Described as `vorlan help` describes them.
complete -c vorlan -n __vorlan_first_word -a help -d 显示此帮助
complete -c vorlan -n __vorlan_first_word -a 'add new' -d 添加新分组
complete -c vorlan -n __vorlan_first_word -a edit -d 编辑分组
complete -c vorlan -n __vorlan_first_word -a 'delete remove' -d 删除分组
complete -c vorlan -n __vorlan_first_word -a list -d 列出所有分组
complete -c vorlan -n __vorlan_first_word -a version -d 显示版本
complete -c vorlan -n __vorlan_first_word -a update -d 更新到最新版本
complete -c vorlan -n __vorlan_first_word -a hello -d 显示问候语
complete -c vorlan -n '__vorlan_first_word; or __vorlan_group_word' -a '(__vorlan_groups)' -d 分组

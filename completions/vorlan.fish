# fish completion for vorlan: the command words and the names of the groups in ~/.vorlan. Install it as
# ~/.config/fish/completions/vorlan.fish, or source it.

# The group names: the files *.key in ~/.vorlan, hidden ones included; directories are not groups.
function __vorlan_groups
    for file in $HOME/.vorlan/*.key $HOME/.vorlan/.*.key
        test -d $file; and not test -L $file; and continue
        # A control character would break the list.
        string match -qr '[[:cntrl:]]' -- $file; and continue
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
complete -c vorlan -n __vorlan_first_word -a help -d 'Show the help'
complete -c vorlan -n __vorlan_first_word -a 'add new' -d 'Add a group'
complete -c vorlan -n __vorlan_first_word -a edit -d 'Change a group\'s key'
complete -c vorlan -n __vorlan_first_word -a 'delete remove' -d 'Delete a group'
complete -c vorlan -n __vorlan_first_word -a list -d 'List the groups'
complete -c vorlan -n __vorlan_first_word -a version -d 'Show the version'
complete -c vorlan -n __vorlan_first_word -a update -d 'Update through npm'
complete -c vorlan -n __vorlan_first_word -a hello -d 'Print a greeting'
complete -c vorlan -n '__vorlan_first_word; or __vorlan_group_word' -a '(__vorlan_groups)' -d Group

# PowerShell completion as PowerShell itself asks for it (TabExpansion2, what PSReadLine calls on Tab),
# under the strictest settings a profile can make; each completed line is then run, as Enter would run it,
# against a stand-in vorlan that prints the bytes of its arguments.
#   pwsh -NoProfile -File completion_test.ps1 <completions directory>
param([Parameter(Mandatory)] [string] $Completions)
$Completions = (Resolve-Path -LiteralPath $Completions).ProviderPath
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$work = Join-Path ([System.IO.Path]::GetTempPath()) ("vorlan-ps-" + [System.Guid]::NewGuid())
$null = New-Item -ItemType Directory $work
$failures = 0
$cases = 0
function Fail([string] $message) {
    Write-Host "FAIL: $message"
    $script:failures++
}
# A name as the failure messages show it: what is no printable ASCII as \u{...}.
function Show([string] $text) {
    $shown = ''
    foreach ($c in $text.ToCharArray()) {
        if ([int]$c -ge 0x20 -and [int]$c -lt 0x7F) { $shown += $c } else { $shown += '\u{{{0:X4}}}' -f [int]$c }
    }
    return $shown
}

try {
    # The stand-in, under each name PowerShell may resolve: npm's shims on Windows are vorlan.ps1 (which
    # passes $args on), vorlan.cmd and the program vorlan.exe.
    $bin = Join-Path $work 'bin'
    $null = New-Item -ItemType Directory $bin
    $standIn = "#!/bin/sh`nprintf 'received: '; printf '%s\0' `"`$@`" | od -An -tx1 -v | tr -d ' \n'; echo`n"
    foreach ($name in 'vorlan', 'vorlan.cmd', 'vorlan.exe') {
        $path = Join-Path $bin $name
        [System.IO.File]::WriteAllText($path, $standIn)
        & chmod +x $path
    }
    [System.IO.File]::WriteAllText((Join-Path $bin 'vorlan.ps1'), '& (Join-Path $PSScriptRoot vorlan) $args')
    $env:PATH = $bin + [System.IO.Path]::PathSeparator + $env:PATH
    # An empty current folder: where nothing is offered PowerShell falls back to the file names there.
    $cwd = Join-Path $work 'cwd'
    $null = New-Item -ItemType Directory $cwd
    Set-Location $cwd
    [System.IO.Directory]::SetCurrentDirectory($cwd)

    . (Join-Path $Completions 'vorlan.ps1')

    $home_ = Join-Path $work 'home'
    $folder = Join-Path $home_ '.vorlan'
    $null = New-Item -ItemType Directory $folder
    $env:HOME = $home_
    # Leaves the given groups alone in ~/.vorlan; a name is given as .NET text, or as its bytes.
    function Set-Groups([object[]] $names) {
        & rm -rf -- $folder
        $null = New-Item -ItemType Directory $folder
        foreach ($name in $names) {
            if ($name -is [byte[]]) {
                # A name that is no UTF-8: only the shell can write its bytes.
                $escaped = ($name | ForEach-Object { '\{0}' -f [Convert]::ToString($_, 8) }) -join ''
                & sh -c 'printf sk-test > "$1/$(printf "$2").key"' sh $folder $escaped
            } else {
                [System.IO.File]::WriteAllText([System.IO.Path]::Combine($folder, "$name.key"), 'sk-test')
            }
        }
    }

    # Asks for the completions of a line with the cursor at its end (or where given); no error may come
    # out of the completer, not even one it catches.
    function Complete([string] $line, [int] $cursor = -1) {
        if ($cursor -lt 0) { $cursor = $line.Length }
        $Error.Clear()
        $result = TabExpansion2 -inputScript $line -cursorColumn $cursor
        if ($Error.Count -ne 0) { Fail "'$(Show $line)': the completer raised: $($Error[0])" }
        $script:cases++
        return $result
    }
    # The line as it stands after the given completion is taken.
    function Apply([string] $line, $result, $match) {
        return $line.Substring(0, $result.ReplacementIndex) + $match.CompletionText +
            $line.Substring($result.ReplacementIndex + $result.ReplacementLength)
    }
    function Hex([string[]] $arguments) {
        $bytes = New-Object System.Collections.Generic.List[byte]
        foreach ($argument in $arguments) {
            $bytes.AddRange([System.Text.Encoding]::UTF8.GetBytes($argument))
            $bytes.Add(0)
        }
        return 'received: ' + (($bytes | ForEach-Object { $_.ToString('x2') }) -join '')
    }
    # Runs a line as typed: the stand-in must receive exactly the given arguments.
    function Check-Runs([string] $line, [string[]] $arguments, [string] $context) {
        try {
            $got = (Invoke-Expression $line) -join "`n"
        } catch {
            $got = "the error: $_"
        }
        $want = Hex $arguments
        if ($got -ne $want) { Fail "'$(Show $line)' ($context): expected $want, got $got" }
    }
    # The group completions of a line, by the names they show.
    function Group-Matches($result) {
        return @($result.CompletionMatches | Where-Object { $_.ToolTip -eq '分组' })
    }

    # What is listed, and in which order: the program's order, by the bytes of the whole file names (so
    # a-b before a, U+E000 before U+1F600 though UTF-16 sorts them the other way); hidden ones and a link
    # to a folder included; a folder, an empty name and other suffixes (.KEY, .Key, .keys) left out.
    $listed = @('.hidden', 'A', 'a-b', 'a', 'home', 'link', 'work', 'zz', 'é', [string][char]0xE000, '😀')
    Set-Groups @('work', 'home', 'a', 'a-b', 'A', 'zz', 'é', '😀', [string][char]0xE000, '.hidden', '')
    $null = New-Item -ItemType Directory (Join-Path $folder 'old.key')
    foreach ($other in 'A.KEY', 'b.Key', 'c.keys', 'notes.txt') { [System.IO.File]::WriteAllText((Join-Path $folder $other), 'x') }
    $null = New-Item -ItemType Directory (Join-Path $work 'linked')
    & ln -s (Join-Path $work 'linked') (Join-Path $folder 'link.key')
    $commands = @('help', 'add', 'new', 'edit', 'delete', 'remove', 'list', 'version', 'update', 'hello')
    $described = @('显示此帮助', '添加新分组', '添加新分组', '编辑分组', '删除分组', '删除分组', '列出所有分组', '显示版本',
        '更新到最新版本', '显示问候语')
    foreach ($line in 'vorlan edit ', 'vorlan delete ', 'vorlan remove ', 'vorlan.cmd edit ', 'vorlan.exe edit ', 'vorlan.ps1 edit ') {
        $got = @((Complete $line).CompletionMatches | ForEach-Object { $_.ListItemText })
        if (($got -join '|') -cne ($listed -join '|')) { Fail "'$line': expected $(Show ($listed -join ' ')), got $(Show ($got -join ' '))" }
    }
    $got = @((Complete 'vorlan ').CompletionMatches | ForEach-Object { $_.ListItemText + ':' + $_.ToolTip })
    $want = @(for ($i = 0; $i -lt $commands.Count; $i++) { $commands[$i] + ':' + $described[$i] }) + @($listed | ForEach-Object { "${_}:分组" })
    if (($got -join '|') -cne ($want -join '|')) { Fail "'vorlan ': expected $(Show ($want -join ' ')), got $(Show ($got -join ' '))" }

    # Each row: what is typed | the line after Tab, when one completion is offered | (empty: none). Where
    # no group matches, the current folder's file names must not come instead: what is typed stays.
    [System.IO.File]::WriteAllText((Join-Path $cwd 'stray.txt'), '')
    $rows = @'
vorlan w|vorlan work
vorlan W|vorlan work
vorlan ed|vorlan edit
vorlan 'ed|vorlan 'edit'
vorlan "up|vorlan "update"
vorlan edit h|vorlan edit home
vorlan 'edit' h|vorlan 'edit' home
vorlan "delete" h|vorlan "delete" home
vorlan remove li|vorlan remove link
vorlan edit .h|vorlan edit .hidden
vorlan edit é|vorlan edit é
vorlan edit 😀|vorlan edit 😀
vorlan.cmd edit w|vorlan.cmd edit work
vorlan.exe w|vorlan.exe work
vorlan.ps1 edit w|vorlan.ps1 edit work
& vorlan edit w|& vorlan edit work
& 'vorlan' edit w|& 'vorlan' edit work
echo 1; vorlan edit w|echo 1; vorlan edit work
$x = vorlan edit w|$x = vorlan edit work
vorlan edit ol|vorlan edit ol
vorlan no|vorlan no
vorlan edit a-b.|vorlan edit a-b.
vorlan delete s|vorlan delete s
vorlan delete 'st|vorlan delete 'st
vorlan EDIT h|
vorlan add w|
vorlan new w|
vorlan list w|
vorlan home w|
vorlan edit work w|
vorlan edit $zq|
vorlan edit w,h|
'@ -split "`n"
    foreach ($row in $rows) {
        $typed, $expected = $row -split '\|', 2
        $result = Complete $typed
        $matches_ = @($result.CompletionMatches)
        if ($expected -eq '') {
            if ($matches_.Count -ne 0) { Fail "'$typed': expected nothing, got $(($matches_ | ForEach-Object { $_.CompletionText }) -join ' ')" }
        } elseif ($matches_.Count -ne 1) {
            Fail "'$typed': expected one completion, got $(($matches_ | ForEach-Object { $_.CompletionText }) -join ' ')"
        } elseif ((Apply $typed $result $matches_[0]) -cne $expected) {
            Fail "'$typed': expected '$expected', got '$(Apply $typed $result $matches_[0])'"
        }
    }
    Remove-Item -LiteralPath (Join-Path $cwd 'stray.txt')
    # Right after a lone backtick a word would begin with that backtick as its escape: no group there.
    foreach ($line in 'vorlan delete `', 'vorlan `', 'vorlan delete ```') {
        $offered = @(Group-Matches (Complete $line))
        if ($offered.Count -ne 0) { Fail "'$line': expected no group after the lone backtick, got $($offered[0].CompletionText)" }
    }
    # The cursor inside a word: what is before it is matched.
    foreach ($line in 'vorlan edit wxyz', 'vorlan edit w 2>$null', "vorlan edit w | Write-Output") {
        $result = Complete $line 13
        if ((@(Group-Matches $result | ForEach-Object { $_.ListItemText }) -join '|') -cne 'work') { Fail "'$line' with the cursor after the w: expected work" }
    }

    # Every quoting context against names that quoting has to survive, each name alone in ~/.vorlan: the
    # opening alone, then the name's first character typed in that quoting too, after edit, delete and
    # remove and as the first word; each completed line is run.
    $hostile = @("it's", "'abc", "abc'", "a''b", 'a`b', '`', 'a$b', '$x', '$(whoami)', '${x}', '@b', 'a@b', '@(x)', '#x', 'a#b',
        'a;b', ';', 'a,b', ',x', '(x)', 'a(b', '{x}', 'a{b}', 'a|b', 'a&b', '&', 'a<b', 'a>b', '<x', 'my group', ' lead',
        'trail ', 'a  b', '-x', '-a.b', '-a:b', '--', '--%', '-', '–x', '—x', 'a"b', '"q"', 'a“b”', "`u{2018}x`u{2019}", "a`u{201A}b`u{201B}", '„x', 'a[b]', '*', 'a?',
        '~', '~x', '1e3', '0x10', '1kb', '07', '.5', '+x', '=x', ':x', 'a:b', 'a\b', '%PATH%', 'a^b', 'a!b', '工作',
        '中文 组', '𠀋', '😀x', 'a😀', "e`u{301}", '$env:HOME', 'x`$y', '`n', "x'`$y`"z", '1..2', '0b101', '1,2',
        "a`u{A0}b", "a`u{2028}b", "a`u{2029}b", "`u{200B}x", "`u{202E}x", "a`u{3000}b", "a`u{FEFF}b")
    # Quotes the text as typed in a context: each character of a bare word escaped with a backtick unless
    # it is a letter or digit (a backtick before a letter can be an escape). A blank cannot begin a bare
    # word, escaped or not (PowerShell reads `<blank> there as a blank between words).
    function Typed([string] $text, [string] $opening) {
        switch ($opening) {
            '' { return ($text -replace '^\s.*', '' -replace '[^\p{L}\p{Nd}]', '`$0') }
            "'" { return "'" + ($text -replace "['‘’‚‛]", '$0$0') }
            '"' { return '"' + ($text -replace '[`$"“”„]', '`$0') }
        }
    }
    foreach ($name in $hostile) {
        Set-Groups @($name)
        foreach ($opening in '', "'", '"') {
            foreach ($command in 'edit', 'delete', 'remove', '') {
                $lead = 'vorlan '
                if ($command -ne '') { $lead += "$command " }
                $arguments = @($name)
                if ($command -ne '') { $arguments = @($command, $name) }
                # Two characters, as PowerShell takes a bare word that begins with `$ and nothing more for
                # a variable to complete.
                $start = [System.Globalization.StringInfo]::new($name)
                $start = $start.SubstringByTextElements(0, [Math]::Min(2, $start.LengthInTextElements))
                $prefixed = Typed $start $opening
                foreach ($typed in ($lead + $opening), ($lead + $prefixed)) {
                    $context = "the group '$(Show $name)' alone"
                    $result = Complete $typed
                    $offered = @(Group-Matches $result)
                    if ($offered.Count -ne 1 -or $offered[0].ListItemText -cne $name) {
                        Fail "'$(Show $typed)' ($context): expected the group offered once, got $(($offered | ForEach-Object { Show $_.CompletionText }) -join ' ')"
                        continue
                    }
                    Check-Runs (Apply $typed $result $offered[0]) $arguments $context
                }
            }
        }
    }

    # Legacy argument passing, Windows PowerShell 5.1's only way and PowerShell 7's for a .cmd or .bat
    # under 'Windows': the arguments go into the command line as they are, read back by the Windows
    # runtime's rules (which .NET applies here too). A " must come through; a name with a " and a blank
    # cannot be written so, and is left out there.
    foreach ($way in @('vorlan', 'Legacy'), @('vorlan.cmd', 'Windows')) {
        $program, $passing = $way
        foreach ($name in 'a"b', '"q"', 'a\"b', 'a\\"', 'x"', 'a"b c') {
            Set-Groups @($name)
            foreach ($opening in '', "'", '"') {
                foreach ($command in 'delete', '') {
                    $lead = "$program "
                    $arguments = @($name)
                    if ($command -ne '') { $lead += "$command "; $arguments = @($command, $name) }
                    $typed = $lead + (Typed $name.Substring(0, 2) $opening)
                    $context = "the group '$name' under $passing passing"
                    $PSNativeCommandArgumentPassing = $passing
                    try {
                        $result = Complete $typed
                        $offered = @(Group-Matches $result)
                        if ($name -match '\s') {
                            if ($offered.Count -ne 0) { Fail "'$typed' ($context): expected no group, got $($offered[0].CompletionText)" }
                        } elseif ($offered.Count -ne 1) {
                            Fail "'$typed' ($context): expected the group offered once, got $($offered.Count)"
                        } else {
                            Check-Runs (Apply $typed $result $offered[0]) $arguments $context
                        }
                    } finally {
                        $PSNativeCommandArgumentPassing = 'Standard'
                    }
                }
            }
        }
    }

    # A name PowerShell cannot write back is left out, whatever the quoting: control characters, bytes
    # that are no UTF-8.
    $controls = @("tab`there", "line`nfeed", "cr`rx", "esc`e[31m", "del$([char]0x7F)x", "c1$([char]0x85)x", "c1$([char]0x9B)x")
    foreach ($name in $controls + @(, [byte[]](0x62, 0x61, 0x64, 0xFF))) {
        Set-Groups (, $name)
        foreach ($typed in 'vorlan edit ', "vorlan edit '", 'vorlan edit "', 'vorlan ') {
            $offered = @(Group-Matches (Complete $typed))
            if ($offered.Count -ne 0) { Fail "'$typed' with a group '$(Show ([string]$name))': expected no group, got $(Show $offered[0].CompletionText)" }
        }
    }

    # No ~/.vorlan: the command words alone. An empty HOME is never the current folder's .vorlan.
    & rm -rf -- $folder
    $got = @((Complete 'vorlan ').CompletionMatches | ForEach-Object { $_.ListItemText })
    if (($got -join '|') -cne ($commands -join '|')) { Fail "'vorlan ' without ~/.vorlan: got $($got -join ' ')" }
    $null = New-Item -ItemType Directory (Join-Path $cwd '.vorlan')
    [System.IO.File]::WriteAllText((Join-Path $cwd '.vorlan/here-not-home.key'), 'sk-test')
    $env:HOME = ''
    $offered = @(Group-Matches (Complete 'vorlan edit here'))
    if ($offered.Count -ne 0) { Fail "'vorlan edit here' with HOME empty: the current folder's .vorlan was read" }
    # A relative HOME is read from PowerShell's current folder, where the program starts, not .NET's.
    $null = New-Item -ItemType Directory (Join-Path $cwd 'rel/.vorlan')
    [System.IO.File]::WriteAllText((Join-Path $cwd 'rel/.vorlan/relative.key'), 'sk-test')
    $env:HOME = 'rel'
    [System.IO.Directory]::SetCurrentDirectory($work)
    $offered = @(Group-Matches (Complete 'vorlan edit rel') | ForEach-Object { $_.ListItemText })
    if (($offered -join '|') -cne 'relative') { Fail "'vorlan edit rel' with HOME=rel: expected relative, got $($offered -join ' ')" }
    [System.IO.Directory]::SetCurrentDirectory($cwd)
    $env:HOME = $home_
    & rm -rf -- (Join-Path $cwd '.vorlan') (Join-Path $cwd 'rel')

    # As a user other than root (root reads any folder), in a PowerShell of its own: a ~/.vorlan that
    # cannot be read keeps the command words and raises nothing; and with HOME unset for a uid the
    # password file does not name, the groups are the current folder's .vorlan, as the program finds them.
    $asUser = @()
    if ((& id -u) -eq '0') { $asUser = @('setpriv', '--reuid=54321', '--regid=54321', '--clear-groups') }
    # This PowerShell again: as a .NET tool it is dotnet running pwsh.dll, which the other user must reach
    # (a build tree in a private folder, such as mktemp -d makes, it cannot).
    $pwsh = @((Get-Process -Id $PID).Path)
    if ($pwsh[0] -match 'dotnet(\.exe)?$') { $pwsh += [System.Environment]::GetCommandLineArgs()[0] }
    $reachable = $false
    if ($asUser.Count -ne 0) {
        & $asUser[0] $asUser[1..3] test -r $pwsh[-1]
        $reachable = $LASTEXITCODE -eq 0
    }
    if ($asUser.Count -ne 0 -and -not $reachable) {
        Write-Host "powershell: uid 54321 cannot read $($pwsh[-1]): the unreadable ~/.vorlan and passwd-less cases did not run"
    } elseif ($asUser.Count -ne 0 -and -not (& getent passwd 54321)) {
        $other = Join-Path $work 'other'
        $null = New-Item -ItemType Directory (Join-Path $other 'home/.vorlan'), (Join-Path $other 'cwd/.vorlan')
        [System.IO.File]::WriteAllText((Join-Path $other 'home/.vorlan/work.key'), 'sk-test')
        [System.IO.File]::WriteAllText((Join-Path $other 'cwd/.vorlan/here.key'), 'sk-test')
        & chown -R 54321:54321 $other
        & chmod 000 (Join-Path $other 'home/.vorlan')
        & chmod a+x $work
        $script = @'
param($completions, $other)
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'
Set-Location "$other/cwd"
. "$completions/vorlan.ps1"
$env:HOME = "$other/home"
$Error.Clear()
$words = @((TabExpansion2 -inputScript 'vorlan ' -cursorColumn 7).CompletionMatches | ForEach-Object { $_.ListItemText }) -join ' '
"unreadable: $words; errors: $($Error.Count)"
Remove-Item Env:HOME
$groups = @((TabExpansion2 -inputScript 'vorlan edit ' -cursorColumn 12).CompletionMatches | ForEach-Object { $_.ListItemText }) -join ' '
"no home: $groups"
'@
        [System.IO.File]::WriteAllText((Join-Path $other 'check.ps1'), $script)
        $got = @(& $asUser[0] $asUser[1..3] env "HOME=$other/home" DOTNET_CLI_TELEMETRY_OPTOUT=1 @pwsh -NoProfile -NonInteractive -File (Join-Path $other 'check.ps1') $Completions $other 2>&1 | ForEach-Object { "$_" })
        $cases += 2
        $want = "unreadable: $($commands -join ' '); errors: 0"
        if ($got -cnotcontains $want) { Fail "an unreadable ~/.vorlan: expected '$want', got $($got -join ' / ')" }
        if ($got -cnotcontains 'no home: here') { Fail "HOME unset, no entry in the password file: expected the current folder's group here, got $($got -join ' / ')" }
        & chmod -R u+rwx $other
    } else {
        Write-Host 'powershell: not root, or uid 54321 taken: the unreadable ~/.vorlan and passwd-less cases did not run'
    }

    # Syntax Windows PowerShell 5.1 has no parser for: ??, ?., ?[, ternary, && and || between commands,
    # ??=, clean blocks.
    $tokens = $null
    $parseErrors = $null
    $ast = [System.Management.Automation.Language.Parser]::ParseFile((Join-Path $Completions 'vorlan.ps1'), [ref]$tokens, [ref]$parseErrors)
    if ($parseErrors.Count -ne 0) { Fail "vorlan.ps1 does not parse: $($parseErrors[0])" }
    $newer = 'QuestionQuestion', 'QuestionDot', 'QuestionLBracket', 'QuestionMark', 'AndAnd', 'OrOr', 'QuestionQuestionEquals', 'Clean'
    foreach ($token in $tokens) {
        if ($newer -contains $token.Kind.ToString()) { Fail "vorlan.ps1 line $($token.Extent.StartLineNumber): '$($token.Text)' is not Windows PowerShell 5.1 syntax" }
    }
    $null = $ast
    # Windows PowerShell 5.1 reads a script without a byte-order mark in the system's ANSI code page: it
    # must read the same there as in UTF-8.
    $bytes = [System.IO.File]::ReadAllBytes((Join-Path $Completions 'vorlan.ps1'))
    $text = [System.Text.UTF8Encoding]::new($false, $true).GetString($bytes)
    foreach ($codePage in 1252, 1251, 936, 932, 949, 950) {
        if ([System.Text.Encoding]::GetEncoding($codePage).GetString($bytes) -cne $text) {
            Fail "vorlan.ps1 reads otherwise in code page $codePage, as Windows PowerShell 5.1 reads a script without a byte-order mark"
        }
    }
} finally {
    Set-Location $PSScriptRoot
    & rm -rf -- $work
}

if ($failures -ne 0) {
    Write-Host "powershell: $failures failure(s)"
    exit 1
}
Write-Host "powershell: $cases completions asked, every completed line ran as expected"

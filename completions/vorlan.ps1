# PowerShell completion for vorlan: the command words and the names of the groups in ~/.vorlan
# ($env:USERPROFILE\.vorlan on Windows). Load it from $PROFILE:
#   . "$(npm root -g)\vorlan\completions\vorlan.ps1"
# Windows PowerShell 5.1 and PowerShell 7 alike; it completes whichever of npm's shims PowerShell runs
# (vorlan.ps1, vorlan.cmd) and the program itself.
#
# PowerShell replaces the whole word under the cursor with what is offered, its quotes included, so every
# name is offered fully quoted for the quote the user opened (or bare when it needs none), read as the
# user's own code would be: under their strict mode and error preference, hence no error may escape.
# Where nothing is offered PowerShell offers the file names of the current folder, as for any program:
# returning $null to stop that works only through an exception inside PowerShell.

Register-ArgumentCompleter -Native -CommandName 'vorlan', 'vorlan.ps1', 'vorlan.cmd', 'vorlan.exe' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    Set-StrictMode -Version Latest
    $ErrorActionPreference = 'Stop'
    try {
        # Which argument the cursor is in and what of it is typed: the parsed value, so that quotes
        # doubled, backtick escapes and smart quotes are read as PowerShell reads them.
        $elements = $commandAst.CommandElements
        $index = $elements.Count
        $current = $null
        for ($i = 1; $i -lt $elements.Count; $i++) {
            $extent = $elements[$i].Extent
            if ($extent.StartOffset -lt $cursorPosition -and $cursorPosition -le $extent.EndOffset) {
                $index = $i
                $current = $elements[$i]
                if ($cursorPosition -lt $extent.EndOffset) {
                    $typed = $extent.Text.Substring(0, $cursorPosition - $extent.StartOffset)
                    $parsed = [System.Management.Automation.Language.Parser]::ParseInput("x $typed", [ref]$null, [ref]$null)
                    $command = $parsed.Find({ param($node) $node -is [System.Management.Automation.Language.CommandAst] }, $true)
                    $current = $null
                    if ($null -ne $command -and $command.CommandElements.Count -eq 2) { $current = $command.CommandElements[1] }
                }
                break
            }
            if ($extent.StartOffset -ge $cursorPosition) {
                $index = $i
                break
            }
        }

        $prefix = ''
        $quote = ''
        if ($null -eq $current) {
            # A word begun right after a lone backtick would be read with that backtick as its escape
            # (`a is BEL): nothing can be offered there.
            $root = $commandAst
            while ($null -ne $root.Parent) { $root = $root.Parent }
            $before = $root.Extent.Text.Substring(0, [Math]::Min($cursorPosition, $root.Extent.Text.Length))
            if (($before.Length - $before.TrimEnd([char]'`').Length) % 2 -eq 1) { return }
        }
        if ($null -ne $current) {
            if ($current -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
                $prefix = $current.Value
                if ($current.StringConstantType -eq 'SingleQuoted') { $quote = "'" }
                elseif ($current.StringConstantType -eq 'DoubleQuoted') { $quote = '"' }
                elseif ($current.StringConstantType -ne 'BareWord') { return }
            } elseif ($current -is [System.Management.Automation.Language.CommandParameterAst] -or
                $current -is [System.Management.Automation.Language.ConstantExpressionAst]) {
                # A bare word that begins with a dash, or a number (1e3, 0x10, 1kb), passed to a program as
                # typed.
                $prefix = $current.Extent.Text
            } else {
                # A variable, an expression, a list after a comma: nothing a name can be matched with.
                return
            }
        }

        $commands = $false
        if ($index -eq 1) {
            $commands = $true
        } elseif ($index -eq 2) {
            $first = $elements[1]
            if (-not ($first -is [System.Management.Automation.Language.StringConstantExpressionAst]) -or
                -not ($first.Value -ceq 'edit' -or $first.Value -ceq 'delete' -or $first.Value -ceq 'remove')) { return }
        } else {
            return
        }

        # What is offered, in order, and what it shows beside it.
        $texts = [System.Collections.Generic.List[string]]::new()
        $tips = [System.Collections.Generic.List[string]]::new()

        # The file is ASCII only: Windows PowerShell 5.1 reads a script without a byte-order mark in the
        # system's ANSI code page, where UTF-8 Chinese would not even parse. The words are described as
        # `vorlan help` describes them.
        $groupTip = [regex]::Unescape('\u5206\u7ec4')
        if ($commands) {
            $words = 'help', 'add', 'new', 'edit', 'delete', 'remove', 'list', 'version', 'update', 'hello'
            $descriptions = [regex]::Unescape(
                '\u663e\u793a\u6b64\u5e2e\u52a9|\u6dfb\u52a0\u65b0\u5206\u7ec4|\u6dfb\u52a0\u65b0\u5206\u7ec4|' +
                '\u7f16\u8f91\u5206\u7ec4|\u5220\u9664\u5206\u7ec4|\u5220\u9664\u5206\u7ec4|' +
                '\u5217\u51fa\u6240\u6709\u5206\u7ec4|\u663e\u793a\u7248\u672c|' +
                '\u66f4\u65b0\u5230\u6700\u65b0\u7248\u672c|\u663e\u793a\u95ee\u5019\u8bed') -split '\|'
            for ($i = 0; $i -lt $words.Count; $i++) {
                if ($words[$i].StartsWith($prefix, [System.StringComparison]::OrdinalIgnoreCase)) {
                    $texts.Add($words[$i])
                    $tips.Add($descriptions[$i])
                }
            }
        }

        # The groups as the program lists them: each entry of the folder whose name ends in ".key" in that
        # letter case, hidden ones and links (to a directory too) included, a directory not, in the byte
        # order of the names' UTF-8. Read at every Tab, as another vorlan may have changed them.
        # The folder the program reads: on Windows USERPROFILE's .vorlan, or the current folder's when it
        # is empty. Elsewhere HOME's; without it, the home of the user's uid in the password file, as the
        # program reads that file itself on Linux (the C library's own lookup elsewhere, which is what .NET
        # asks); when it names none, the current folder's.
        $windows = [System.Environment]::OSVersion.Platform -eq [System.PlatformID]::Win32NT
        if ($windows) { $homeFolder = $env:USERPROFILE } else { $homeFolder = $env:HOME }
        if ($null -eq $homeFolder) { $homeFolder = '' }
        $keys = [System.Collections.Generic.List[string]]::new()
        $names = [System.Collections.Generic.List[string]]::new()
        $utf8 = [System.Text.UTF8Encoding]::new($false, $false)
        # A folder that cannot be read leaves the command words.
        try {
            if (-not $windows -and [string]::IsNullOrEmpty($homeFolder)) {
                $homeFolder = ''
                if ([System.IO.File]::Exists('/proc/self/status') -and [System.IO.File]::Exists('/etc/passwd')) {
                    $uid = [regex]::Match([System.IO.File]::ReadAllText('/proc/self/status'), '(?m)^Uid:\s*(\d+)').Groups[1].Value
                    foreach ($line in [System.IO.File]::ReadAllLines('/etc/passwd')) {
                        $fields = $line.Split([char]':')
                        if ($fields.Count -ge 7 -and $fields[2] -ceq $uid -and -not ($line.StartsWith('+') -or $line.StartsWith('-'))) {
                            $homeFolder = $fields[5]
                            break
                        }
                    }
                } else {
                    $homeFolder = [System.Environment]::GetFolderPath('UserProfile')
                }
            }
            # A relative home is taken from where the program will start, PowerShell's current folder,
            # which .NET's own current folder need not be.
            $location = $ExecutionContext.SessionState.Path.CurrentFileSystemLocation.ProviderPath
            $folder = [System.IO.Path]::Combine($location, $homeFolder, '.vorlan')
            $entries = @()
            if ([System.IO.Directory]::Exists($folder)) {
                $directory = [System.IO.DirectoryInfo]::new($folder)
                if ($null -ne ('System.IO.EnumerationOptions' -as [type])) {
                    # Hidden entries too; a folder that cannot be read lists nothing rather than throwing.
                    $options = [System.IO.EnumerationOptions]::new()
                    $options.AttributesToSkip = 0
                    $entries = $directory.EnumerateFileSystemInfos('*', $options)
                } else {
                    $entries = $directory.EnumerateFileSystemInfos()
                }
            }
            foreach ($entry in $entries) {
                $file = $entry.Name
                if (-not $file.EndsWith('.key', [System.StringComparison]::Ordinal) -or $file.Length -eq 4) { continue }
                $name = $file.Substring(0, $file.Length - 4)
                if (-not $name.StartsWith($prefix, [System.StringComparison]::OrdinalIgnoreCase)) { continue }
                # A control character cannot be written back on the line; a name that is no text (bytes
                # that are no UTF-8, an unpaired surrogate) cannot be passed back to the program as it is.
                if ($name -match '[\u0000-\u001F\u007F-\u009F]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]') { continue }
                if ($name.Contains([string][char]0xFFFD) -and -not ([System.IO.File]::Exists($entry.FullName) -or
                        [System.IO.Directory]::Exists($entry.FullName))) { continue }
                try {
                    $attributes = $entry.Attributes
                } catch {
                    $attributes = [System.IO.FileAttributes]::Normal
                }
                if (($attributes -band [System.IO.FileAttributes]::Directory) -and
                    -not ($attributes -band [System.IO.FileAttributes]::ReparsePoint)) { continue }
                $keys.Add([System.BitConverter]::ToString($utf8.GetBytes($file)))
                $names.Add($name)
            }
        } catch {
            $keys.Clear()
            $names.Clear()
        }
        $keyArray = $keys.ToArray()
        $nameArray = $names.ToArray()
        [System.Array]::Sort($keyArray, $nameArray, [System.StringComparer]::Ordinal)
        foreach ($name in $nameArray) {
            $texts.Add($name)
            $tips.Add($groupTip)
        }

        # Outside quotes a name goes bare only when PowerShell reads it back unchanged as one argument:
        # PowerShell on Linux and macOS expands wildcards and a leading ~ in bare words, and splits a
        # bare -a.b in two. Single quotes hold anything but a quote, which is doubled; PowerShell counts
        # the typographic single quotes as quotes, and the typographic double ones inside "...". Written
        # out in the loop: a script block called per name would cost more than all the rest at 10,000.
        $bare = [regex]'^(?!-)([\p{L}\p{M}\p{Nd}_.+=:/\\-]|[\uD800-\uDBFF][\uDC00-\uDFFF])+$'
        $singles = [regex]"['\u2018\u2019\u201A\u201B]"
        $doubles = [regex]'[`$"\u201C\u201D\u201E]'
        $results = [System.Collections.Generic.List[System.Management.Automation.CompletionResult]]::new()
        $legacy = $null
        for ($i = 0; $i -lt $texts.Count; $i++) {
            $text = $texts[$i]
            if ($text.Contains('"')) {
                # Legacy argument passing (Windows PowerShell 5.1's only way; PowerShell 7's 'Windows' way
                # for a .cmd or .bat, such as npm's vorlan.cmd) puts each argument into the command line
                # as it is, so the program's runtime takes a bare " for a quote: it is written \", the
                # backslashes before it doubled. A name with a blank as well is left out, as PowerShell
                # then decides by the quotes it counts whether to enclose the argument.
                if ($null -eq $legacy) {
                    $passing = Get-Variable -Name PSNativeCommandArgumentPassing -ValueOnly -ErrorAction Ignore
                    $legacy = $null -eq $passing -or "$passing" -eq 'Legacy'
                    if (-not $legacy -and "$passing" -eq 'Windows') {
                        $commandName = $commandAst.GetCommandName()
                        $resolved = $null
                        if ($null -ne $commandName) {
                            $resolved = Get-Command -Name $commandName -ErrorAction Ignore | Select-Object -First 1
                        }
                        if ($null -ne $resolved -and $resolved.CommandType -eq 'Application') { $commandName = $resolved.Path }
                        $legacy = $null -ne $commandName -and $commandName -match '\.(cmd|bat)$'
                    }
                }
                if ($legacy) {
                    if ($text -match '\s') { continue }
                    $text = [regex]::Replace($text, '(\\*)"', '$1$1\"')
                }
            }
            if ($text -ceq '--%') {
                # PowerShell 7 takes an argument "--%" for its stop-parsing token however it is quoted,
                # and drops it; as the element of a list it is passed.
                if ($quote -eq '"') { $quoted = '@("--%")' } else { $quoted = "@('--%')" }
            } elseif ($quote -eq '"') {
                $quoted = '"' + $doubles.Replace($text, '`$0') + '"'
            } elseif ($quote -eq '' -and $bare.IsMatch($text)) {
                $quoted = $text
            } else {
                $quoted = "'" + $singles.Replace($text, '$0$0') + "'"
            }
            $results.Add([System.Management.Automation.CompletionResult]::new($quoted, $texts[$i], 'ParameterValue', $tips[$i]))
        }
        # Where nothing is offered PowerShell offers the current folder's file names, which are no groups;
        # what is typed, offered back alone, stops that and leaves the line as it is. An empty word has no
        # such way: there the file names still come.
        if ($results.Count -eq 0 -and $null -ne $current -and $index -lt $elements.Count -and
            $cursorPosition -eq $elements[$index].Extent.EndOffset) {
            $typedWord = $elements[$index].Extent.Text
            $results.Add([System.Management.Automation.CompletionResult]::new($typedWord, $typedWord, 'ParameterValue', $typedWord))
        }
        return $results
    } catch {
        # Whatever went wrong, the user's line stays as it was.
        return
    }
}

# How long a Tab takes in PowerShell with 10,000 groups, asked as PSReadLine asks (TabExpansion2), under
# the strictest settings a profile can make. Prints a markdown table of medians; figures, not pass/fail.
#   pwsh -NoProfile -File bench/powershell_completion.ps1
Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

$work = Join-Path ([System.IO.Path]::GetTempPath()) ("vorlan-bench-ps-" + [System.Guid]::NewGuid())
$folder = Join-Path $work '.vorlan'
$null = New-Item -ItemType Directory $folder
try {
    for ($i = 1; $i -le 10000; $i++) { [System.IO.File]::WriteAllText((Join-Path $folder ('group-{0:D5}.key' -f $i)), '') }
    $env:HOME = $work
    . (Join-Path $PSScriptRoot '../completions/vorlan.ps1')

    $runs = 21
    $clock = [System.Diagnostics.Stopwatch]::StartNew()
    $null = TabExpansion2 -inputScript 'vorlan edit ' -cursorColumn 12
    $firstTab = $clock.Elapsed.TotalMilliseconds
    Write-Output '| PowerShell Tab, 10,000 groups | offered | median (ms) |'
    Write-Output '|---|---:|---:|'
    foreach ($line in 'vorlan edit ', 'vorlan ', 'vorlan edit group-099', "vorlan edit 'group-0999", 'vorlan edit zz') {
        $times = [System.Collections.Generic.List[double]]::new()
        $offered = 0
        for ($run = 0; $run -lt $runs; $run++) {
            $clock = [System.Diagnostics.Stopwatch]::StartNew()
            $result = TabExpansion2 -inputScript $line -cursorColumn $line.Length
            $clock.Stop()
            $times.Add($clock.Elapsed.TotalMilliseconds)
            $offered = $result.CompletionMatches.Count
        }
        $times.Sort()
        Write-Output ('| `{0}` | {1} | {2:F1} |' -f $line, $offered, $times[[int][Math]::Floor($runs / 2)])
    }
    Write-Output ('PowerShell {0}; the first Tab of the session, which compiles the completer: {1:F0} ms' -f $PSVersionTable.PSVersion, $firstTab)
} finally {
    Remove-Item -LiteralPath $work -Recurse -Force
}

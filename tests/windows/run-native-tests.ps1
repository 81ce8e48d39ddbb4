<#
.SYNOPSIS
Runs the test programs of a Windows build natively, as CTest runs them under Wine.

.DESCRIPTION
The programs, their arguments and time-outs come from native-tests.json in the
build's bin folder, which the build writes (cmake/testing.cmake) and ./dev test
checks against CTest's own list: nothing here names a test. The programs run
one after another (so the tests that share the tests' pipe never meet), each
in a working folder of its own, each ended with its child processes when it
outlives its time-out. Every program's output goes to <Logs>\<name>.log, and
a summary to <Logs>\summary.txt. Exits with 1 when any test failed.
PowerShell 7 (pwsh).

.EXAMPLE
pwsh -File tests/windows/run-native-tests.ps1 -Bin build/win/bin -Logs test-logs
#>
param(
    [Parameter(Mandatory)] [string] $Bin,
    [Parameter(Mandatory)] [string] $Logs
)
$ErrorActionPreference = 'Stop'

. (Join-Path $PSScriptRoot 'process.ps1')

# Runs one manifest entry; returns its outcome ("passed", "failed (exit code N)", "timed out ...").
function Invoke-NativeTest($test, [string] $bin, [string] $logs) {
    $work = Join-Path $logs "work\$($test.name)"
    New-Item -ItemType Directory -Force $work | Out-Null
    $run = Invoke-Captured (Join-Path $bin $test.program) @($test.arguments) $work ([int]$test.timeout)
    $outcome = 'passed'
    if ($run.TimedOut) {
        $outcome = "timed out after $($test.timeout) s"
    } elseif ($run.Code -ne 0) {
        $outcome = "failed (exit code $($run.Code))"
    }
    $header = "$($test.program) $($test.arguments -join ' ')`r`n$outcome`r`n"
    Set-Content -Path (Join-Path $logs "$($test.name).log") -Value ($header + $run.Output) -Encoding utf8
    return $outcome
}

# Full paths: .NET starts programs relative to its own current folder, not PowerShell's.
$Bin = (Resolve-Path $Bin).Path
$Logs = (New-Item -ItemType Directory -Force $Logs).FullName
$manifest = Get-Content -Raw (Join-Path $Bin 'native-tests.json') | ConvertFrom-Json
if ($manifest.tests.Count -eq 0) { throw "native-tests.json in $Bin lists no test" }
$summary = [System.Collections.Generic.List[string]]::new()
$failed = 0
foreach ($test in $manifest.tests) {
    $clock = [System.Diagnostics.Stopwatch]::StartNew()
    $outcome = Invoke-NativeTest $test $Bin $Logs
    $line = '{0,-32} {1,8:N1} s  {2}' -f $test.name, $clock.Elapsed.TotalSeconds, $outcome
    Write-Host $line
    $summary.Add($line)
    if ($outcome -ne 'passed') {
        $failed++
        Get-Content (Join-Path $Logs "$($test.name).log") -Tail 40 | ForEach-Object { Write-Host "    $_" }
    }
}
$summary.Add("$($manifest.tests.Count - $failed) of $($manifest.tests.Count) test programs passed")
Set-Content -Path (Join-Path $Logs 'summary.txt') -Value $summary -Encoding utf8
Write-Host $summary[-1]
if ($failed -ne 0) { exit 1 }

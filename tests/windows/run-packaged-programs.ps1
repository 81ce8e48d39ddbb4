<#
.SYNOPSIS
The release package's programs, as unpacked from its zip, at work on Windows.

.DESCRIPTION
What tests/release/packaged_programs_test.sh checks under Wine (SHA256SUMS,
the query tool's --version, the helper's exit code 1 without an argument),
and then a whole run: a window of a process of this script's own (PowerShell
with Windows Forms, a known title and client size) is watched by the packaged
helper, which loads the stand-in hook library from the test build (copied
beside it, where the helper looks for its hook library); the packaged query
tool asks for that window and must get its handle; when the window's process
ends, the helper unhooks and exits with 0, and the stand-in's record shows
SetHook and UnsetHook. Writes its log to <Logs>\packaged-programs.log.
PowerShell 7 (pwsh).

.EXAMPLE
pwsh -File tests/windows/run-packaged-programs.ps1 -Package build/package/hookhelper-1.0.0-win64.zip -Bin build/win/bin -Logs test-logs
#>
param(
    [Parameter(Mandatory)] [string] $Package,
    [Parameter(Mandatory)] [string] $Bin,
    [Parameter(Mandatory)] [string] $Logs
)
$ErrorActionPreference = 'Stop'
# Full paths: .NET starts programs relative to its own current folder, not PowerShell's.
$Package = (Resolve-Path $Package).Path
$Bin = (Resolve-Path $Bin).Path
$Logs = (New-Item -ItemType Directory -Force $Logs).FullName
$logFile = Join-Path $Logs 'packaged-programs.log'
Set-Content -Path $logFile -Value "package: $Package" -Encoding utf8
$script:failures = 0

function Write-Log([string] $text) {
    Write-Host $text
    Add-Content -Path $logFile -Value $text -Encoding utf8
}

function Test-Expect([string] $what, $wanted, $got) {
    if ("$wanted" -eq "$got") {
        Write-Log "ok    $what"
    } else {
        Write-Log "FAIL  $what`n      wanted: $wanted`n      got:    $got"
        $script:failures++
    }
}

. (Join-Path $PSScriptRoot 'process.ps1')

# Runs a program to its end (60 s at most); its exit code and its output, trimmed.
function Invoke-Program([string] $program, [string[]] $arguments) {
    $run = Invoke-Captured $program $arguments '' 60
    return @{ Code = $run.Code; Output = $run.Output.Trim() }
}

$version = [regex]::Match((Split-Path $Package -Leaf), '^hookhelper-(.+)-win64\.zip$').Groups[1].Value
if (-not $version) { throw "cannot read a version from the name of $Package" }
$unpacked = Join-Path ([System.IO.Path]::GetTempPath()) "hookhelper-packaged-$PID"
Expand-Archive -Path $Package -DestinationPath $unpacked -Force
$folder = Join-Path $unpacked "hookhelper-$version-win64"
$helper = Join-Path $folder 'hookhelper_x64.exe'
$query = Join-Path $folder 'hookhelper-query.exe'

# SHA256SUMS as sha256sum writes it: "<hash>  <file>".
$sumsMatch = $true
foreach ($line in Get-Content (Join-Path $folder 'SHA256SUMS')) {
    $hash, $file = $line -split '  ', 2
    $actual = (Get-FileHash -Algorithm SHA256 -Path (Join-Path $folder $file)).Hash
    if ($actual -ne $hash.ToUpperInvariant()) { $sumsMatch = $false; Write-Log "      $file does not match" }
}
Test-Expect 'SHA256SUMS matches the files' $true $sumsMatch

$run = Invoke-Program $query @('--version')
Test-Expect 'hookhelper-query.exe --version' "hookhelper-query $version" $run.Output
$run = Invoke-Program $helper @()
Test-Expect 'hookhelper_x64.exe without an argument exits with 1' 1 $run.Code

# The watched process: a window with a title and client size of our choosing,
# whose handle it writes to a file once it is shown.
Copy-Item (Join-Path $Bin 'vandrelhook_x64.dll') $folder
$handleFile = Join-Path $unpacked 'window-handle.txt'
$windowScript = Join-Path $unpacked 'watched-window.ps1'
Set-Content -Path $windowScript -Encoding utf8 -Value @'
param([string] $HandleFile)
Add-Type -AssemblyName System.Windows.Forms
$form = [System.Windows.Forms.Form]::new()
$form.Text = 'PackagedRun'
$form.ClientSize = [System.Drawing.Size]::new(640, 480)
$form.Add_Shown({ Set-Content -Path $HandleFile -Value $form.Handle.ToInt64() })
[System.Windows.Forms.Application]::Run($form)
'@
$watched = Start-Process pwsh -ArgumentList @('-NoProfile', '-File', "`"$windowScript`"", '-HandleFile', "`"$handleFile`"") -PassThru
for ($i = 0; $i -lt 300 -and -not (Test-Path $handleFile); $i++) { Start-Sleep -Milliseconds 100 }
if (-not (Test-Path $handleFile)) { throw 'the watched window did not appear within 30 s' }
# Window handles are 32-bit values sign-extended to 64 bits; the helper replies with the low 32 bits as a signed number.
$expected = [BitConverter]::ToInt32([BitConverter]::GetBytes([int64](Get-Content $handleFile)), 0)

$helperProcess = Start-Process $helper -ArgumentList "$($watched.Id)" -PassThru -NoNewWindow `
    -RedirectStandardOutput (Join-Path $Logs 'packaged-helper.out.log') -RedirectStandardError (Join-Path $Logs 'packaged-helper.err.log')
$null = $helperProcess.Handle  # keeps the exit code readable after the process ended
# The helper serves its pipe once its hook library is loaded and hooked: until then the tool says "no helper" (2).
for ($i = 0; $i -lt 100; $i++) {
    $run = Invoke-Program $query @("$($watched.Id)", '640,480,PackagedRun')
    if ($run.Code -ne 2) { break }
    Start-Sleep -Milliseconds 200
}
Test-Expect 'hookhelper-query.exe asks the packaged helper: exit code' 0 $run.Code
Test-Expect 'the packaged helper answers with the watched window' $expected $run.Output

Stop-Process -Id $watched.Id
$ended = $helperProcess.WaitForExit(30000)
Test-Expect 'the packaged helper sees the watched process end and exits' $true $ended
if ($ended) { Test-Expect 'the packaged helper exits with 0' 0 $helperProcess.ExitCode } else { $helperProcess.Kill() }
$record = @(Get-Content (Join-Path $folder 'vandrelhook_x64.log') -ErrorAction SilentlyContinue)
Write-Log "stand-in record: $($record -join ' | ')"
Test-Expect 'the stand-in hook library was hooked' $true ([bool]($record | Where-Object { $_ -match '^SetHook .* -> 1$' }))
Test-Expect 'and unhooked' $true ($record -contains 'UnsetHook')

Remove-Item -Recurse -Force $unpacked -ErrorAction SilentlyContinue
if ($script:failures -ne 0) { Write-Log "packaged programs: $($script:failures) check(s) failed"; exit 1 }
Write-Log 'packaged programs: passed'

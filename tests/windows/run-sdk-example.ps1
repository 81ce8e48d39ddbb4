<#
.SYNOPSIS
Builds the SDK's example application as a consumer would and runs it.

.DESCRIPTION
Unpacks hookhelper-<version>-win64-sdk.zip, puts the stand-in hook library of
the test build beside the SDK's helper (where the helper looks for its hook
library), configures example/ with find_package(hookhelper) through
CMAKE_PREFIX_PATH, with the given compiler and C runtime, builds it and runs
it: it must end with exit code 0 within 120 s. The client is header-only, so
the consumer's runtime is the only one: a /MT build must not import the
Visual C++ runtime DLLs, a /MD build must (dumpbin /dependents).
Run from a Developer Command Prompt or PowerShell for VS 2022, x64.
PowerShell 7 (pwsh).

.EXAMPLE
pwsh -File tests/windows/run-sdk-example.ps1 -Sdk package/hookhelper-1.0.0-win64-sdk.zip -Bin bin -Compiler cl -Runtime MultiThreaded -Logs test-logs
#>
param(
    [Parameter(Mandatory)] [string] $Sdk,
    [Parameter(Mandatory)] [string] $Bin,
    [Parameter(Mandatory)] [ValidateSet('cl', 'clang-cl')] [string] $Compiler,
    [Parameter(Mandatory)] [ValidateSet('MultiThreaded', 'MultiThreadedDLL')] [string] $Runtime,
    [Parameter(Mandatory)] [string] $Logs
)
$ErrorActionPreference = 'Stop'
$PSNativeCommandUseErrorActionPreference = $true  # a failing cmake stops the script
$Sdk = (Resolve-Path $Sdk).Path
$Bin = (Resolve-Path $Bin).Path
$Logs = (New-Item -ItemType Directory -Force $Logs).FullName
$name = "sdk-example-$Compiler-$Runtime"
$work = Join-Path ([System.IO.Path]::GetTempPath()) "hookhelper-$name"
Remove-Item -Recurse -Force $work -ErrorAction SilentlyContinue
Expand-Archive -Path $Sdk -DestinationPath (Join-Path $work 'sdk')
$root = (Get-ChildItem (Join-Path $work 'sdk') -Directory | Select-Object -First 1).FullName
Copy-Item (Join-Path $Bin 'vandrelhook_x64.dll') (Join-Path $root 'bin')
$build = Join-Path $work 'build'

cmake -S (Join-Path $root 'example') -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release `
    "-DCMAKE_CXX_COMPILER=$Compiler" "-DCMAKE_C_COMPILER=$Compiler" `
    "-DCMAKE_PREFIX_PATH=$root" "-DCMAKE_MSVC_RUNTIME_LIBRARY=$Runtime" *>&1 |
    Tee-Object -FilePath (Join-Path $Logs "$name.log")
cmake --build $build *>&1 | Tee-Object -FilePath (Join-Path $Logs "$name.log") -Append

# The example's own programs: those its CMakeLists.txt adds, as built.
$targets = [regex]::Matches((Get-Content -Raw (Join-Path $root 'example\CMakeLists.txt')), 'add_executable\(\s*([\w.-]+)') |
    ForEach-Object { $_.Groups[1].Value }
if (-not $targets) { throw "example\CMakeLists.txt adds no executable" }
$failures = 0
foreach ($target in $targets) {
    $program = Get-ChildItem $build -Recurse -Filter "$target.exe" | Select-Object -First 1
    if (-not $program) { throw "$target.exe was not built" }
    $imports = (dumpbin /nologo /dependents $program.FullName) -join "`n"
    $dynamicRuntime = $imports -match '(?im)^\s*(vcruntime140|msvcp140)\.dll'
    if ($dynamicRuntime -ne ($Runtime -eq 'MultiThreadedDLL')) {
        Write-Host "FAIL  $target.exe with $Runtime imports the runtime DLLs: $dynamicRuntime`n$imports"
        $failures++
    }
    $process = Start-Process $program.FullName -WorkingDirectory $build -PassThru -NoNewWindow `
        -RedirectStandardOutput (Join-Path $Logs "$name-$target.out.log") -RedirectStandardError (Join-Path $Logs "$name-$target.err.log")
    $null = $process.Handle  # keeps the exit code readable after the process ended
    if (-not $process.WaitForExit(120000)) {
        $process.Kill($true)
        Write-Host "FAIL  $target.exe ($Compiler, $Runtime) still ran after 120 s"
        $failures++
    } elseif ($process.ExitCode -ne 0) {
        Write-Host "FAIL  $target.exe ($Compiler, $Runtime) exited with $($process.ExitCode)"
        $failures++
    } else {
        Write-Host "ok    $target.exe ($Compiler, $Runtime) built against the SDK and ran"
    }
    Get-Content (Join-Path $Logs "$name-$target.out.log"), (Join-Path $Logs "$name-$target.err.log") | Write-Host
}
if ($failures -ne 0) { exit 1 }

# Running a program to its end with its output captured; dot-sourced by the
# scripts of CI's Windows runner. PowerShell 7 (pwsh).

# Invoke-Captured PROGRAM ARGUMENTS WORKING_FOLDER TIMEOUT_SECONDS: runs
# PROGRAM (each argument passed as one, quoted as Windows programs expect);
# one that outlives the time-out is ended with its child processes. Returns
# @{ Code; Output (standard output, then standard error); TimedOut }.
function Invoke-Captured([string] $program, [string[]] $arguments, [string] $folder, [int] $seconds) {
    $start = [System.Diagnostics.ProcessStartInfo]::new($program)
    foreach ($argument in $arguments) { $start.ArgumentList.Add($argument) }
    if ($folder) { $start.WorkingDirectory = $folder }
    $start.UseShellExecute = $false
    $start.RedirectStandardOutput = $true
    $start.RedirectStandardError = $true
    $process = [System.Diagnostics.Process]::Start($start)
    $output = $process.StandardOutput.ReadToEndAsync()
    $errors = $process.StandardError.ReadToEndAsync()
    $timedOut = -not $process.WaitForExit($seconds * 1000)
    if ($timedOut) {
        $process.Kill($true)  # the whole tree: a test's helpers and farms too
        $process.WaitForExit()
    }
    # A child that outlived the program could keep the output open: wait a bounded time.
    [void][System.Threading.Tasks.Task]::WaitAll(@($output, $errors), 30000)
    $text = $(if ($output.IsCompleted) { $output.Result } else { "(standard output still open)`n" }) +
        $(if ($errors.IsCompleted) { $errors.Result } else { "(standard error still open)`n" })
    return @{ Code = $process.ExitCode; Output = $text; TimedOut = $timedOut }
}

#!/usr/bin/env bash
# Runs CI's Windows runner (run-windows-tests.js) here, with Windows Node.js
# under the project's Wine prefix, on what the Windows job gets:
#   windows_runner_test.sh package PACKAGE.zip BIN  the release package's programs
#   windows_runner_test.sh sdk SDK.zip BIN           the SDK's example, built here against
#                                                    the unpacked SDK (clang, lld), then run
# Node.js's output goes through a file: under Wine it cannot write to a Unix
# pipe. Exit code 77 (skipped) when Node.js cannot be fetched.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
usage="usage: windows_runner_test.sh package PACKAGE.zip BIN | sdk SDK.zip BIN"
mode=${1:?$usage}
# shellcheck source=tests/tools/windows_node.sh
source "$root/tests/tools/windows_node.sh"
# 77 (not there, registry unreachable) is CTest's skip, passed on as it is.
node=$(windows_node "$root") || exit
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-windows-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT

case $mode in
    package)
        arguments=(package --zip "$(windows_path "${2:?$usage}")" --bin "$(windows_path "${3:?$usage}")")
        ;;
    sdk)
        zip=${2:?$usage}
        # The example built as the SDK's consumer test builds it; the runner
        # unpacks the same zip, checks that the build's helper is the SDK's,
        # and arranges and runs it.
        python3 -m zipfile -e "$zip" "$work/unpacked" || exit 1
        sdk=$(echo "$work"/unpacked/hookhelper-*-win64-sdk)
        # The clang toolchain file as the SDK's README gives it.
        awk '$0 == "<!-- toolchain: mingw-clang -->" { found = 1; next }
            found && /^```/ { if (inside) exit; inside = 1; next }
            inside { print }' "$sdk/README.md" >"$work/mingw-clang.cmake"
        if ! cmake -S "$sdk/example" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$work/mingw-clang.cmake" \
            -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_FIND_ROOT_PATH="$sdk" >"$work/example.log" 2>&1 ||
            ! cmake --build "$work/example" >>"$work/example.log" 2>&1; then
            cat "$work/example.log"
            echo "FAIL  the SDK's example does not build here" >&2
            exit 1
        fi
        arguments=(sdk --zip "$(windows_path "$zip")" --bin "$(windows_path "${3:?$usage}")"
            --built "$(windows_path "$work/example")")
        ;;
    *) echo "$usage" >&2; exit 2 ;;
esac

status=0
NODE_SKIP_PLATFORM_CHECK=1 "$root/scripts/wine-run" "$node" "$(windows_path "$root/tests/windows/run-windows-tests.js")" \
    "${arguments[@]}" --logs "$(windows_path "$work/logs")" >"$work/out.txt" 2>&1 </dev/null || status=$?
tr -d '\r' <"$work/out.txt"
echo "run-windows-tests.js $mode: exit code $status"
# Its own last line, or it did not finish (Wine's server ended under it, say).
if [ $status -eq 0 ] && ! tr -d '\r' <"$work/out.txt" | tail -n 1 | grep -q '^run-windows-tests.js: finished, exit code 0$'; then
    echo "FAIL  run-windows-tests.js exited with 0 without finishing" >&2
    exit 1
fi
exit $status

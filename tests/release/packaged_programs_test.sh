#!/usr/bin/env bash
# The programs of a release package, as unpacked from its zip: the query tool
# prints the version the package is named after (CMake's project version), the
# helper refuses a missing argument with its documented exit code 1, SHA256SUMS
# matches the files, and, given the folder of a win build, the two run a whole
# life together: the demo of that build (hookhelper-demo.exe, with the stand-in
# hook library) placed beside them starts a sample application whose helper is
# the packaged one, asks it with the packaged query tool, and sees it unhook
# and exit with 0. Runs under the project's Wine prefix (scripts/wine-run).
#   usage: tests/release/packaged_programs_test.sh PACKAGE.zip [WIN_BUILD_BIN]
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
zip=${1:?usage: packaged_programs_test.sh PACKAGE.zip [WIN_BUILD_BIN]}
win_bin=${2:-}
version=$(basename "$zip" | sed -n 's/^hookhelper-\(.*\)-win64\.zip$/\1/p')
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-packaged-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/support/expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/expect.sh"

if [ -z "$version" ] || ! python3 -m zipfile -e "$zip" "$work"; then
    echo "FAIL  cannot unpack $zip or read a version from its name" >&2
    exit 1
fi
folder="$work/hookhelper-$version-win64"
expect "SHA256SUMS matches the files" 0 "$(cd "$folder" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1; echo $?)"
out=$(timeout 60 "$root/scripts/wine-run" "$folder/hookhelper-query.exe" --version 2>&1 | tr -d '\r')
expect "hookhelper-query.exe --version" "hookhelper-query $version" "$out"
status=0
timeout 60 "$root/scripts/wine-run" "$folder/hookhelper_x64.exe" >/dev/null 2>&1 || status=$?
expect "hookhelper_x64.exe without an argument exits with 1" 1 "$status"
if [ -n "$win_bin" ] && [ ! -f "$win_bin/hookhelper-demo.exe" ]; then
    echo "skip  the end-to-end run: no hookhelper-demo.exe in $win_bin (build the win preset first)"
elif [ -n "$win_bin" ]; then
    cp "$win_bin/hookhelper-demo.exe" "$win_bin/vandrelhook_x64.dll" "$folder/"
    status=0
    # The demo bounds every wait itself; this only guards against a hung Wine.
    timeout --kill-after=10 180 "$root/scripts/wine-run" "$folder/hookhelper-demo.exe" >"$work/demo.log" 2>&1 || status=$?
    [ $status -eq 0 ] || tail -n 30 "$work/demo.log"
    expect "the packaged helper and query tool through the demo's whole life (exit code)" 0 "$status"
fi
if [ "$failures" -ne 0 ]; then echo "packaged programs test: $failures check(s) failed"; exit 1; fi
echo "packaged programs test: passed"

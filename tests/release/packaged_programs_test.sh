#!/usr/bin/env bash
# The programs of a release package, as unpacked from its zip, still start
# after their debug information was split off: the query tool prints the
# version the package is named after (CMake's project version), the helper
# refuses a missing argument with its documented exit code 1, and SHA256SUMS
# matches the files. Runs under the project's Wine prefix (cmake/wine-run).
#   usage: tests/release/packaged_programs_test.sh PACKAGE.zip
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
zip=${1:?usage: packaged_programs_test.sh PACKAGE.zip}
version=$(basename "$zip" | sed -n 's/^hookhelper-\(.*\)-win64\.zip$/\1/p')
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-packaged-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

expect() {
    local what=$1 wanted=$2 got=$3
    if [ "$wanted" = "$got" ]; then
        echo "ok    $what"
    else
        printf 'FAIL  %s\n      wanted: %q\n      got:    %q\n' "$what" "$wanted" "$got"
        failures=$((failures + 1))
    fi
}

if [ -z "$version" ] || ! python3 -m zipfile -e "$zip" "$work"; then
    echo "FAIL  cannot unpack $zip or read a version from its name" >&2
    exit 1
fi
folder="$work/hookhelper-$version-win64"
expect "SHA256SUMS matches the files" 0 "$(cd "$folder" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1; echo $?)"
out=$(timeout 60 "$root/cmake/wine-run" "$folder/hookhelper-query.exe" --version 2>&1 | tr -d '\r')
expect "hookhelper-query.exe --version" "hookhelper-query $version" "$out"
status=0
timeout 60 "$root/cmake/wine-run" "$folder/hookhelper_x64.exe" >/dev/null 2>&1 || status=$?
expect "hookhelper_x64.exe without an argument exits with 1" 1 "$status"
if [ $failures -ne 0 ]; then echo "packaged programs test: $failures check(s) failed"; exit 1; fi
echo "packaged programs test: passed"

#!/usr/bin/env bash
# The SDK as an application team meets it: unpacked from its zip, its layout
# checked, its example application built against it with two toolchains that
# are not the project's (mingw-w64 g++, clang with lld), each build run under
# Wine against the tests' build of the helper on the tests' pipe name, where
# the example must get its own window as the answer.
#   usage: tests/package/sdk_consumer_test.sh SDK.zip TEST_BIN_DIR
# TEST_BIN_DIR holds the tests' helper (hookhelper_x64_test.exe) and the
# stand-in hook library (vandrelhook_x64.dll).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
zip=${1:?usage: sdk_consumer_test.sh SDK.zip TEST_BIN_DIR}
bin=${2:?usage: sdk_consumer_test.sh SDK.zip TEST_BIN_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-sdk-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}

if ! python3 -m zipfile -e "$zip" "$work/unpacked"; then
    echo "FAIL  cannot unpack $zip" >&2
    exit 1
fi
sdk=$(echo "$work"/unpacked/hookhelper-*-win64-sdk)
for file in include/hookhelper/client.h lib/cmake/hookhelper/hookhelperConfig.cmake \
    lib/cmake/hookhelper/hookhelperConfigVersion.cmake bin/hookhelper_x64.exe bin/hookhelper-query.exe \
    docs/protocol.md example/CMakeLists.txt example/main.cpp; do
    [ -f "$sdk/$file" ] || fail "the SDK has no $file"
done
# The header stands alone: nothing of the project's source tree beside it.
if grep -n '#include "' "$sdk/include/hookhelper/client.h"; then fail "client.h includes a header of its own"; fi

for toolchain in mingw-gcc mingw-clang; do
    build="$work/build-$toolchain"
    if ! cmake -S "$sdk/example" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/tests/package/toolchains/$toolchain.cmake" \
        -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_FIND_ROOT_PATH="$sdk" >"$build.log" 2>&1 ||
        ! cmake --build "$build" >>"$build.log" 2>&1; then
        cat "$build.log"
        fail "$toolchain: the example does not build against the SDK"
        continue
    fi
    [ -f "$build/hookhelper_x64.exe" ] || fail "$toolchain: the build did not put the helper beside the example"
    cp "$bin/hookhelper_x64_test.exe" "$bin/vandrelhook_x64.dll" "$build/"
    status=0
    (cd "$build" && timeout 120 "$root/scripts/wine-run" ./hookhelper-example.exe hookhelper_x64_test.exe \
        '\\.\pipe\vandelhookhelper-test' >"$build/out.txt" 2>&1) || status=$?
    out=$(tr -d '\r' <"$build/out.txt")
    if [ $status -ne 0 ] || [[ $out != *"window "*", the window this program opened"* ]]; then
        printf '%s\n' "$out"
        fail "$toolchain: the example exited with $status instead of getting its own window"
    else
        echo "ok    $toolchain: built against the unpacked SDK, got its own window from the helper"
    fi
done
if [ $failures -ne 0 ]; then echo "SDK consumer test: $failures check(s) failed"; exit 1; fi
echo "SDK consumer test: passed"

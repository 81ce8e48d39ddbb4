#!/usr/bin/env bash
# The SDK as a new application team meets it: unpacked from its zip, its
# layout checked, and its example application built by the steps of the SDK's
# own README.md alone (the toolchain files and commands are taken from it),
# with mingw-w64 g++ and with clang and lld, each with CMake and without.
# Each build runs under Wine beside the SDK's stand-in hook library (copied as
# the README says) and the tests' build of the helper on the tests' pipe name,
# where the example must get its own window as the answer. The headers' stated
# requirements (C++17, _WIN32_WINNT) must stop a compile with their message.
#   usage: tests/package/sdk_consumer_test.sh SDK.zip TEST_BIN_DIR
# TEST_BIN_DIR holds the tests' helper (hookhelper_x64_test.exe).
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
readme="$sdk/README.md"
for file in README.md include/hookhelper/client.h include/hookhelper/protocol.h include/hookhelper/pipe_client.h \
    include/hookhelper/start_helper.h lib/cmake/hookhelper/hookhelperConfig.cmake \
    lib/cmake/hookhelper/hookhelperConfigVersion.cmake bin/hookhelper_x64.exe bin/hookhelper-query.exe \
    stand-in/hookhelper-stand-in-hook_x64.dll docs/protocol.md example/CMakeLists.txt example/main.cpp; do
    [ -f "$sdk/$file" ] || fail "the SDK has no $file"
done
# The headers stand alone: each quoted include names a header beside it.
while IFS= read -r included; do
    [ -f "$sdk/include/hookhelper/$included" ] || fail "a header includes $included, which the SDK lacks"
done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$sdk"/include/hookhelper/*.h)

# The code block (its lines between the fences) that follows the README's
# line "<!-- $1 -->"; empty when there is none.
readme_block() {
    awk -v marker="<!-- $1 -->" '
        $0 == marker { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$readme"
}

# The requirements the README states stop a compile with the message it quotes.
echo '#include <hookhelper/client.h>' >"$work/includes_client.cpp"
requirement() {
    local what=$1 message=$2 out
    shift 2
    if out=$(x86_64-w64-mingw32-g++-posix -fsyntax-only -I "$sdk/include" "$@" "$work/includes_client.cpp" 2>&1); then
        fail "$what: the client compiled"
    elif [[ $out != *"$message"* ]]; then
        printf '%s\n' "$out" | head -5
        fail "$what: the compile stopped without the message \"$message\""
    elif ! grep -q -F "$message" "$readme"; then
        fail "$what: the README does not quote \"$message\""
    else
        echo "ok    $what: stopped with \"$message\""
    fi
}
if ! x86_64-w64-mingw32-g++-posix -fsyntax-only -std=c++17 -I "$sdk/include" "$work/includes_client.cpp"; then
    fail "the client does not compile as C++17"
fi
requirement "C++14" "hookhelper needs C++17 or later" -std=c++14
requirement "_WIN32_WINNT 0x0501" "hookhelper needs _WIN32_WINNT 0x0600 or later" -std=c++17 -D_WIN32_WINNT=0x0501

# Runs an example built in $1 under Wine with the tests' helper beside it and
# the stand-in copied in by the README's own command (run in the SDK copy $2).
run_example() {
    local build=$1 copy=$2 what=$3 status=0 out
    (cd "$copy" && bash -euo pipefail -c "$(readme_block "commands: try")") || {
        fail "$what: the README's command for the stand-in failed"
        return
    }
    [ -f "$build/hookhelper_x64.exe" ] || fail "$what: the build did not put the helper beside the example"
    cp "$bin/hookhelper_x64_test.exe" "$build/"
    (cd "$build" && timeout 120 "$root/scripts/wine-run" ./hookhelper-example.exe hookhelper_x64_test.exe \
        '\\.\pipe\vandelhookhelper-test' >"$build/out.txt" 2>&1) || status=$?
    out=$(tr -d '\r' <"$build/out.txt")
    if [ $status -ne 0 ] || [[ $out != *"window "*", the window this program opened"* ]]; then
        printf '%s\n' "$out"
        fail "$what: the example exited with $status instead of getting its own window"
    elif ! grep -q '^SetHook [0-9]* -> 1' "$build/vandrelhook_x64.log"; then
        fail "$what: the stand-in recorded no SetHook"
    else
        echo "ok    $what: built by the SDK's README, got its own window from the helper"
    fi
}

# Each toolchain file as the README gives it, with CMake by one of the two
# ways the README names to find the package, and the plain compile line.
for build_way in "mingw-gcc:cross:x86_64-w64-mingw32-g++-posix" "mingw-clang:cross-package-folder:clang++-22"; do
    IFS=: read -r toolchain commands compiler <<<"$build_way"
    copy="$work/$toolchain"
    cp -r "$sdk" "$copy"
    readme_block "toolchain: $toolchain" >"$work/$toolchain.cmake"
    if [ ! -s "$work/$toolchain.cmake" ]; then
        fail "the README has no toolchain file for $toolchain"
        continue
    fi
    if ! (cd "$copy" && TOOLCHAIN="$work/$toolchain.cmake" bash -euo pipefail -c "$(readme_block "commands: $commands")") \
        >"$work/$toolchain.log" 2>&1; then
        cat "$work/$toolchain.log"
        fail "$toolchain: the README's commands ($commands) do not build the example"
        continue
    fi
    run_example "$copy/build-example" "$copy" "$toolchain with CMake"

    # The plain block's first line, then its compile line for this compiler.
    plain="$work/$toolchain-plain"
    cp -r "$sdk" "$plain"
    lines=$(readme_block "commands: plain" | sed -n '1p')$'\n'$(readme_block "commands: plain" | grep -F "$compiler ")
    if [[ $lines != *"$compiler "* ]]; then
        fail "the README has no plain compile line for $compiler"
    elif ! (cd "$plain" && bash -euo pipefail -c "$lines") >"$work/$toolchain-plain.log" 2>&1; then
        cat "$work/$toolchain-plain.log"
        fail "$toolchain: the README's plain compile line does not build the example"
    else
        run_example "$plain/build-example" "$plain" "$toolchain without CMake"
    fi
done
if [ $failures -ne 0 ]; then echo "SDK consumer test: $failures check(s) failed"; exit 1; fi
echo "SDK consumer test: passed"

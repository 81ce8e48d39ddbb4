#!/usr/bin/env bash
# cmake/googletest.cmake on its own (tests/cmake/googletest_probe), with a
# stand-in GoogleTest tree that makes its warnings errors: a changed
# HOOKHELPER_GTEST_SOURCE in the environment is taken at the next configure,
# a -D holds while the environment stays the same, and GoogleTest's targets
# are left without -WX or -Werror, told -Wno-error instead; HOOKHELPER_BUILD_TESTS
# builds the tests when found, never, or stops the configure when not found.
#   usage: tests/cmake/googletest_lookup_test.sh
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-googletest-lookup.XXXXXX")
trap 'rm -rf "$work"' EXIT
for tree in first second third; do cp -r "$here/fake_googletest" "$work/$tree"; done

# configure BUILD_FOLDER ENVIRONMENT_VALUE [cmake arguments]: the source tree the configure took.
configure() {
    local build=$1 environment=$2
    shift 2
    if ! env HOOKHELPER_GTEST_SOURCE="$environment" cmake -S "$here/googletest_probe" -B "$build" "$@" \
        >"$work/configure.log" 2>&1; then
        cat "$work/configure.log" >&2
        return 1
    fi
    sed -n 's/^source=//p' "$build/probe.txt"
}

# shellcheck source=tests/support/expect.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/expect.sh"

build="$work/build"
expect "the first configure takes the environment's tree" "$work/first" "$(configure "$build" "$work/first")"
expect "a changed environment is taken at the next configure" "$work/second" "$(configure "$build" "$work/second")"
expect "a -D given later holds while the environment stays the same" "$work/third" \
    "$(configure "$build" "$work/second" -DHOOKHELPER_GTEST_SOURCE="$work/third")"
expect "... also at the configure after it" "$work/third" "$(configure "$build" "$work/second")"
expect "a changed environment then wins again" "$work/first" "$(configure "$build" "$work/first")"
expect "a -D with the first configure holds over the environment" "$work/third" \
    "$(configure "$work/with-d" "$work/first" -DHOOKHELPER_GTEST_SOURCE="$work/third")"

# HOOKHELPER_BUILD_TESTS: the tests when GoogleTest is there (AUTO), never
# (OFF), and a configure that stops naming what to do when they are asked for
# (ON) and there is none: a test step that finds no test is too late to say so.
expect "AUTO with a tree builds the tests" ON "$(sed -n 's/^tests=//p' "$build/probe.txt")"
expect "AUTO without a tree builds without them" OFF \
    "$(configure "$work/none" "$work/missing" >/dev/null && sed -n 's/^tests=//p' "$work/none/probe.txt")"
expect "OFF builds without them, whatever is there" OFF \
    "$(configure "$work/off" "$work/first" -DHOOKHELPER_BUILD_TESTS=OFF >/dev/null &&
        sed -n 's/^tests=//p' "$work/off/probe.txt")"
if configure "$work/on" "$work/missing" -DHOOKHELPER_BUILD_TESTS=ON >/dev/null 2>&1; then
    expect "ON without a tree stops the configure" "an error" "a configure that went on"
else
    for route in "git clone --depth 1 --branch v1.15.2" "source archive brought from elsewhere" \
        "--preset msvc-vcpkg" "--preset msvc-no-tests"; do
        expect "ON without a tree stops the configure, naming: $route" yes \
            "$(tr -d '\n' <"$work/configure.log" | sed 's/  */ /g' | grep -q -F -- "$route" && echo yes)"
    done
fi

for target in gtest gtest_main; do
    expect "$target: COMPILE_FLAGS without -WX" "-GS -W4 -wd4251 -nologo" \
        "$(sed -n "s/^$target flags=//p" "$build/probe.txt")"
    expect "$target: COMPILE_OPTIONS without -Werror, -Werror=... or /WX, and -Wno-error" "-Wall;-Wno-error" \
        "$(sed -n "s/^$target options=//p" "$build/probe.txt")"
    expect "$target: COMPILE_WARNING_AS_ERROR off" OFF "$(sed -n "s/^$target as_errors=//p" "$build/probe.txt")"
done
if [ "$failures" -ne 0 ]; then echo "GoogleTest lookup test: $failures check(s) failed"; exit 1; fi
echo "GoogleTest lookup test: passed"

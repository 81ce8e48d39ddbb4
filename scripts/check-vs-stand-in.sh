#!/usr/bin/env bash
# Stands in for Visual Studio, which is not here: every source compiled, not
# linked, by clang for x86_64-w64-mingw32 with clang-cl's /W4 /WX warnings and
# the Windows SDK's differences from mingw-w64 (cmake/vs-stand-in/). Not MSVC.
# Builds in build/vs-stand-in, and without the tests in build/vs-stand-in-no-tests.
#   usage: scripts/check-vs-stand-in.sh
# Needs: cmake, ninja, clang 22 and mingw-w64's headers.
set -Eeuo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset vs-stand-in >/dev/null
cmake --build --preset vs-stand-in -j "$(nproc)"
# The Windows presets without tests (msvc-no-tests, clang-cl-no-tests): the
# helper, the query tool, the demo and the benchmarks configure and compile
# with no GoogleTest at all.
cmake --preset vs-stand-in -B build/vs-stand-in-no-tests -DHOOKHELPER_BUILD_TESTS=OFF \
    -DHOOKHELPER_GTEST_SOURCE=/nonexistent >/dev/null
cmake --build build/vs-stand-in-no-tests -j "$(nproc)"
if [ -n "$(find build/vs-stand-in-no-tests -name '*_test*.obj' -print -quit)" ]; then
    echo "the build without tests compiled a test" >&2
    exit 1
fi

#!/usr/bin/env bash
# Stands in for Visual Studio, which is not here: every source compiled, not
# linked, by clang for x86_64-w64-mingw32 with clang-cl's /W4 /WX warnings and
# the Windows SDK's differences from mingw-w64 (cmake/vs-stand-in/). Not MSVC.
# Builds in build/vs-stand-in.
#   usage: scripts/check-vs-stand-in.sh
# Needs: cmake, ninja, clang 22 and mingw-w64's headers.
set -Eeuo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset vs-stand-in >/dev/null
cmake --build --preset vs-stand-in -j "$(nproc)"

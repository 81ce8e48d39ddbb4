#!/usr/bin/env bash
# Installs the programs of a build folder (the win preset's, the release build)
# in PREFIX, exactly as the tests run them (their debug information is in the
# PDBs, which stay in the build folder), with the client's header, the CMake
# package, the protocol and the example, as cmake/install.cmake lays them
# out. PREFIX is any folder; Windows finds it the way it was copied there.
#   usage: scripts/install.sh BUILD_FOLDER PREFIX
# Needs: cmake, and the build folder built.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: scripts/install.sh BUILD_FOLDER PREFIX" >&2; exit 2; }
build=$1 prefix=$2
cmake --install "$build" --prefix "$prefix"
if grep -r -l -F "$root" "$prefix/bin" "$prefix/include/hookhelper" "$prefix/lib/cmake/hookhelper"; then
    echo "the installed files above name the checkout $root" >&2
    exit 1
fi
echo "installed in $prefix"

#!/usr/bin/env bash
# A Windows machine runs the test programs of a Windows build without CTest,
# from the manifest the build writes beside them (bin/native-tests.json): it
# must list exactly what CTest runs under Wine (scripts/wine-run, the
# toolchain's emulator).
#   usage: scripts/check-native-manifest.sh BUILD_FOLDER
# Needs: ctest, python3.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: scripts/check-native-manifest.sh BUILD_FOLDER}
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
ctest --test-dir "$build" --show-only=json-v1 >"$listing"
python3 "$root/tests/windows/check_native_manifest.py" "$build/bin/native-tests.json" "$listing" "$root/scripts/wine-run"

#!/usr/bin/env bash
# Runs the win preset's tests labelled wine and smoke under Wine 10 as well,
# Debian 13's, from a root of its own (scripts/wine10-root.sh makes it once
# and keeps it in the user's cache), in the prefix build/wineprefix-wine10 with
# one Wine server of that prefix for the run. The scripts that run Wine run
# it unchanged: scripts/wine10/ comes first on PATH.
#   usage: scripts/wine10-test.sh [CTEST ARGUMENTS]   (after the win preset's build; -R fault_test, say)
# Exit code 77 (skipped), with the reason, where the root cannot be made
# here; with HOOKHELPER_WINE10=required that is a failure (1) instead.
# Needs: the win preset built; what scripts/wine10-root.sh needs.
set -Eeuo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$(dirname "$here")

status=0
root=$("$here/wine10-root.sh") || status=$?
if [ $status -eq 77 ]; then
    if [ "${HOOKHELPER_WINE10:-}" = required ]; then
        echo "FAILED: the Wine 10 run is required here (HOOKHELPER_WINE10=required) and cannot run" >&2
        exit 1
    fi
    echo "SKIPPED: the tests under Wine 10 (the reason is above)" >&2
    exit 77
fi
[ $status -eq 0 ] || exit $status

export HOOKHELPER_WINE10_ROOT=$root
export PATH=$here/wine10:$PATH
export WINEPREFIX=$project/build/wineprefix-wine10
"$here/wine-prepare.sh"
# CTest writes its log (Testing/Temporary/LastTest.log) in the folder it runs
# in: a folder of its own that takes build/win's tests, so that the log of
# the Wine 8 run stays as it was.
tests=$project/build/win-wine10
mkdir -p "$tests"
echo "subdirs(\"$project/build/win\")" >"$tests/CTestTestfile.cmake"
exec "$here/with-wineserver.sh" ctest --test-dir "$tests" --output-on-failure --no-tests=error -L '^(wine|smoke)$' "$@"

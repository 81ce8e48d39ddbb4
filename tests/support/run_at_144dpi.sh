#!/usr/bin/env bash
# Runs a Windows test program under Wine on a display at 144 dpi (150 %).
#   run_at_144dpi.sh PROGRAM [ARGS]
#
# The display's dpi is a setting of the whole prefix (LogPixels in
# HKCU\Control Panel\Desktop), so the program gets a prefix of its own,
# the tests' prefix (WINEPREFIX, or build/wineprefix) with "-144dpi" after
# it, made the first time as scripts/wine-prepare.sh makes the tests' prefix;
# the tests that run meanwhile in the tests' prefix keep 96 dpi. (A prefix
# belongs to the Wine that made it: under the second Wine of
# scripts/wine10-test.sh the tests' prefix is build/wineprefix-wine10.) The prefix's own Wine server is started here (wineserver -p)
# and ended here by its prefix; one that already runs is used and left
# running. One program at a time: a second one waits for the first.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}-144dpi"
# WINEDEBUG and the DLL overrides of every Wine run of the project.
# shellcheck source=scripts/wine-run
source "$root/scripts/wine-run"
# shellcheck source=scripts/wine-prefix
source "$root/scripts/wine-prefix"

if [ $# -eq 0 ]; then
    echo "usage: run_at_144dpi.sh PROGRAM [ARGS]" >&2
    exit 2
fi

make_prefix() {
    [ -f "$WINEPREFIX/.hookhelper-ready" ] && return 0
    echo "creating the Wine prefix $WINEPREFIX at 144 dpi" >&2
    wine_prefix_setup win10 null
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
    wine_prefix_restart
    touch "$WINEPREFIX/.hookhelper-ready"
}

mkdir -p "$root/build"
exec 9>"$WINEPREFIX.lock"
flock 9
make_prefix

status=0
wineserver -p || status=$?
case $status in
    0) trap 'wineserver -k 2>/dev/null || true' EXIT ;;
    2) ;;  # a server of this prefix runs already
    *) echo "wineserver -p failed with status $status" >&2; exit "$status" ;;
esac
# Wine's own background services start with the first program of a server and
# inherit its output; started here, detached, they leave the test's alone.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
# Ends before CTest's time-out would, so that the trap still ends the server.
timeout --kill-after=10 240 "$root/scripts/wine-run" --googletest "$@"

#!/usr/bin/env bash
# Runs COMMAND with a Wine server of the project's prefix kept running for
# its whole length, and ends that server afterwards, by its prefix only
# (whatever other Wine runs on the machine). A server of the prefix that
# already runs (./dev wine, a developer's own session) is used and left running.
#   usage: scripts/with-wineserver.sh COMMAND [ARGS]
# Needs: the prefix (scripts/wine-prepare.sh), wineserver.
set -Eeuo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/wine-run
source "$here/wine-run"
[ $# -gt 0 ] || { echo "usage: scripts/with-wineserver.sh COMMAND [ARGS]" >&2; exit 2; }

status=0
wineserver -p || status=$?
case $status in
    0) trap 'wineserver -k 2>/dev/null || true' EXIT ;;
    2) echo "a Wine server of $WINEPREFIX already runs: using it" >&2 ;;
    *) echo "wineserver -p failed with status $status" >&2; exit "$status" ;;
esac
# The first Wine program of a server starts Wine's own background services,
# which inherit its standard output; start them here, detached from the
# command's output, or CTest waits for them as if a test still ran.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
export HOOKHELPER_WINESERVER_KEPT=1
status=0
"$@" || status=$?
exit $status

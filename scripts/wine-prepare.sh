#!/usr/bin/env bash
# Creates the project's Wine prefix (build/wineprefix, or WINEPREFIX), or
# brings one made by an earlier version of this script up to date: the null
# graphics driver, no crash dialog, Windows 10. Does nothing when it is ready.
# One caller at a time: a second one waits for the first (the tests start
# several Wine programs at once on a fresh checkout).
#   usage: scripts/wine-prepare.sh
# Needs: wine, wine64 and wineserver.
set -Eeuo pipefail
# No step fails silently: name the command and its status.
trap 'echo "wine-prepare: making the Wine prefix $WINEPREFIX failed: $BASH_COMMAND exited with status $?" >&2' ERR

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/wine-run
source "$here/wine-run"
# shellcheck source=scripts/wine-prefix
source "$here/wine-prefix"

# What this sets up, written in the prefix's marker: a prefix with another
# marker is brought up to date.
setup="null graphics driver, no crash dialog, Windows 10"
ready="$WINEPREFIX/.hookhelper-ready"

[ "$(cat "$ready" 2>/dev/null)" = "$setup" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ "$(cat "$ready" 2>/dev/null)" = "$setup" ] && exit 0
if [ -f "$ready" ]; then
    echo "updating the Wine prefix $WINEPREFIX ($setup)" >&2
else
    echo "creating the Wine prefix $WINEPREFIX ($setup)" >&2
fi
rm -f "$ready"
# The system the helper's users run (current programs refuse Windows 7).
wine_prefix_setup win10
wine_prefix_expect_version 10.0
wine_prefix_restart
echo "$setup" >"$ready"

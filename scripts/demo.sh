#!/usr/bin/env bash
# Runs the demo of build/win/bin under the project's Wine prefix: it starts a
# sample application and the helper, asks, and ends them. --stay: they keep
# running for queries by hand until Enter; the query command it prints works
# from any folder.
#   usage: scripts/demo.sh [--stay]
# Needs: the demo and the query tool built (preset win), a Wine server kept
# running for the length of the demo (scripts/with-wineserver.sh).
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo="$root/build/win/bin/hookhelper-demo.exe"
case ${1:-} in
    "") ;;
    --stay)
        exec "$root/scripts/wine-run" "$demo" --stay "cd $(printf '%q' "$root") && ./dev wine build/win/bin/hookhelper-query.exe"
        ;;
    *) echo "usage: ./dev demo [--stay]" >&2; exit 2 ;;
esac
# The demo bounds every wait itself; this only guards against a hung Wine.
exec timeout --kill-after=10 180 "$root/scripts/wine-run" "$demo"

#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix (made when missing).
# A path that is a folder or a file that is not a Windows program is refused
# before Wine sees it (Wine would wait on it without a word); a name without
# a folder is left to Wine, which finds its own programs (cmd, regedit).
#   usage: scripts/wine.sh PROGRAM [ARGS]
# Needs: wine; the program built (the message says how).
set -Euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-}
[ -n "$program" ] || { echo "usage: ./dev wine PROGRAM [ARGS]" >&2; exit 2; }

# How to build a program of build/win/bin: its target, when the build has one of that name.
build_hint() {
    local target
    target=$(basename "$program" .exe)
    if [ -f "$root/build/win/build.ninja" ] && ninja -C "$root/build/win" -t targets all 2>/dev/null |
        grep -q "^$target: phony"; then
        echo "Build it with: cmake --build --preset win --target $target   (or ./dev build for everything)"
    else
        echo "Build everything with: ./dev build"
    fi
}

if [ -d "$program" ]; then
    echo "./dev wine: $program is a folder, not a program; name a program in it:" >&2
    find "$program" -maxdepth 1 -name '*.exe' -printf '  %f\n' | sort >&2
    exit 2
elif [ -e "$program" ]; then
    if [ "$(head -c 2 "$program" 2>/dev/null)" != MZ ]; then
        echo "./dev wine: $program is not a Windows program (no MZ header)" >&2
        exit 2
    fi
elif [[ $program == */* ]]; then
    echo "./dev wine: $program does not exist." >&2
    [[ $program != *build/win/bin/* ]] || build_hint >&2
    exit 1
fi

# The program's own exit code (the query tool's 2 for "no helper", say) is
# its answer, passed through quietly. Wine's own failures are not: 53 when
# it finds no such program, 128+N when a signal ended it (a program's own
# code in 129..192 reads the same; Windows programs hardly use them).
status=0
"$root/scripts/wine-run" "$@" || status=$?
if [ $status -eq 53 ] && [ ! -e "$program" ]; then
    echo "./dev wine: Wine found no program $program (status 53)" >&2
elif [ $status -gt 128 ] && [ $status -le 192 ]; then
    echo "./dev wine: Wine exited with status $status (signal $((status - 128))) while running $program" >&2
fi
exit $status

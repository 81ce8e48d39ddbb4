#!/usr/bin/env bash
# A test program cut off under Wine fails its run (scripts/wine-run), though
# Wine then lets it exit with 0: its Wine server ended in the middle of the
# program, or the program terminated from outside. In a throwaway prefix with
# a server of its own, so that ending it touches no other test.
#   usage: tests/checks/unfinished_run_test.sh BIN_FOLDER   (build/win/bin)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=${1:?usage: unfinished_run_test.sh BIN_FOLDER}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-unfinished-run.XXXXXX")
export WINEPREFIX="$work/prefix"
# shellcheck source=scripts/wine-run
source "$root/scripts/wine-run"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

"$root/scripts/wine-prepare.sh" >/dev/null 2>&1 || { echo "FAIL  cannot make the prefix $WINEPREFIX"; exit 1; }
start_server() {
    wineserver -p || return
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
}
start_server || { echo "FAIL  wineserver -p of the throwaway prefix failed"; exit 1; }

# run_cut_off WHAT CUT EXPECTED [--googletest] PROGRAM: runs PROGRAM through
# wine-run, does CUT once a case of it passed, and expects the run to fail
# saying EXPECTED.
run_cut_off() {
    local what=$1 cut=$2 expected=$3 status=0 pid
    shift 3
    "$root/scripts/wine-run" "$@" </dev/null >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        grep -q '^\[       OK \]' "$work/out.txt" 2>/dev/null && break
        sleep 0.1
    done
    eval "$cut"
    wait "$pid" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q -F "$expected" "$work/out.txt"; then
        tr -d '\r' <"$work/out.txt" | tail -n 5 | sed 's/^/      /'
        fail "$what: the run exited with $status without saying \"$expected\""
    else
        echo "ok    $what: exit code $status, \"$expected\""
    fi
}

# The check fails no program that ends normally: a whole GoogleTest program passes.
if "$root/scripts/wine-run" --googletest "$bin/text_core_test.exe" >"$work/whole.txt" 2>&1; then
    echo "ok    a GoogleTest program that ends normally passes"
else
    tail -n 5 "$work/whole.txt"
    fail "a GoogleTest program that ends normally failed"
fi

run_cut_off "the Wine server ended in the middle of closest_window_test" 'wineserver -k' \
    "ended before GoogleTest's end" --googletest "$bin/closest_window_test.exe"
start_server || fail "wineserver -p again failed"
# Wine's taskkill /F ends the program with exit code 0; this prefix runs no
# other program of that name.
run_cut_off "closest_window_test terminated (taskkill /F)" \
    'wine taskkill /F /IM closest_window_test.exe >/dev/null 2>&1' \
    "ended before GoogleTest's end" --googletest "$bin/closest_window_test.exe"

[ "$failures" -eq 0 ] && echo "a cut-off run fails: passed" && exit 0
echo "$failures check(s) failed"
exit 1

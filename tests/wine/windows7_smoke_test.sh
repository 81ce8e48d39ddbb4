#!/usr/bin/env bash
# The README names Windows 7 SP1 as the oldest system the helper runs on; the
# suite runs in a prefix reporting Windows 10. This runs the demo once in a
# throwaway prefix set to Windows 7 SP1, with a Wine server of its own
# (started and ended by that prefix): the demo starts the helper, which loads
# the stand-in hook library and hooks, answers the demo's queries, sees the
# demo's application end, unhooks and exits with 0.
# Wine keeps every function of its newer systems in this mode, so this shows
# that nothing in the helper refuses or breaks on the version it is told;
# only a Windows 7 machine shows which functions are missing there.
#   usage: tests/wine/windows7_smoke_test.sh BIN_FOLDER   (build/win/bin)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=${1:?usage: windows7_smoke_test.sh BIN_FOLDER}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-windows7.XXXXXX")
export WINEPREFIX="$work/prefix"
# shellcheck source=scripts/wine-run
source "$root/scripts/wine-run"
# shellcheck source=scripts/wine-prefix
source "$root/scripts/wine-prefix"
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$work"' EXIT

fail() {
    echo "FAIL  $*"
    echo "Windows 7 smoke test: failed"
    exit 1
}

# The demo runs the helper and the stand-in beside itself and writes the
# stand-in's record there: a copy of its own, so the suite's folder stays as it was.
mkdir -p "$work/bin"
for file in hookhelper-demo.exe hookhelper_x64.exe vandrelhook_x64.dll; do
    cp "$bin/$file" "$work/bin/" || fail "$bin/$file is missing (build the win preset first)"
done
echo "making a throwaway prefix that reports Windows 7 SP1: $WINEPREFIX"
wine_prefix_setup win7
wine_prefix_expect_version 6.1.7601 || fail "the prefix does not report Windows 7 SP1"
echo "ok    the prefix reports Windows 7 SP1 (6.1.7601)"
# The server that answered so far ends first: -p starts one that stays until -k.
wine_prefix_restart
wineserver -p || fail "wineserver -p of the throwaway prefix failed"
# Wine's background services inherit the first program's output: start them detached.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
status=0
timeout --kill-after=10 180 wine "$work/bin/hookhelper-demo.exe" </dev/null >"$work/demo.log" 2>&1 || status=$?
if [ $status -ne 0 ] || ! grep -q "hookhelper_x64.exe saw it end, unhooked and exited with code 0" "$work/demo.log"; then
    tr -d '\r' <"$work/demo.log" | sed 's/^/      /'
    fail "the demo exited with $status: the helper did not hook, answer, see the application end and exit with 0"
fi
echo "ok    the helper hooked, answered the demo's queries, unhooked when the application ended and exited with 0"
echo "Windows 7 smoke test: passed"

#!/usr/bin/env bash
# Runs a Windows test program under Wine on a desktop of two monitors side by
# side, at 144 dpi (150 %).
#   run_on_two_monitors.sh PROGRAM [ARGS]
#
# The monitors are those of an Xephyr server with two Xinerama screens,
# 1024x768 at 0,0 and 800x600 at 1024,0, which itself runs inside an Xvfb
# server: no display of the machine is needed. Wine's X11 driver shows them
# as two monitors, where the null driver of the tests' prefix shows one, so
# the program gets a prefix of its own, build/wineprefix-two-monitors (the
# X11 driver, 144 dpi, no crash dialog), made the first time. Both X servers,
# and the prefix's Wine server, are started here and ended here: the X
# servers by their process ids, the Wine server by its prefix. One program
# at a time: a second one waits for the first.
#
# Exit status 77 (CTest's skip), with the reason, when an X server is not
# installed or cannot start. A GoogleTest program that ends before its end
# (its Wine server gone, say) fails, whatever its exit code.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX="$root/build/wineprefix-two-monitors"
# WINEDEBUG and the DLL overrides of every Wine run of the project.
# shellcheck source=scripts/wine-run
source "$root/scripts/wine-run"
# shellcheck source=scripts/wine-prefix
source "$root/scripts/wine-prefix"

if [ $# -eq 0 ]; then
    echo "usage: run_on_two_monitors.sh PROGRAM [ARGS]" >&2
    exit 2
fi

skip() {
    echo "skipped: $*" >&2
    exit 77
}

for server in Xvfb Xephyr; do
    command -v "$server" >/dev/null || skip "$server is not installed (scripts/provision.sh installs it)"
done

work=$(mktemp -d)
xvfb_pid="" xephyr_pid="" wine_server=no
# shellcheck disable=SC2317  # run by the trap below
finish() {
    [ "$wine_server" = no ] || wineserver -k 2>/dev/null || true
    local pid
    for pid in $xephyr_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

# Starts an X server that picks a free display itself and writes its number
# to descriptor 3 once it accepts clients; sets `display` and `started_pid`.
start_x_server() {
    local name=$1
    shift
    "$@" -displayfd 3 -nolisten tcp 3>"$work/$name.display" >"$work/$name.log" 2>&1 &
    started_pid=$!
    local _
    for _ in $(seq 100); do
        display=$(head -n 1 "$work/$name.display")
        [ -z "$display" ] || return 0
        kill -0 "$started_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "--- $name's output:" >&2
    cat "$work/$name.log" >&2
    return 1
}

start_x_server xvfb Xvfb -screen 0 1920x1080x24 || skip "Xvfb could not start"
xvfb_pid=$started_pid
DISPLAY=":$display" start_x_server xephyr Xephyr -screen 1024x768+0+0 -screen 800x600+1024+0 \
    +xinerama -extension RANDR || skip "Xephyr could not start inside Xvfb"
xephyr_pid=$started_pid
export DISPLAY=":$display"

make_prefix() {
    [ -f "$WINEPREFIX/.hookhelper-ready" ] && return 0
    echo "creating the Wine prefix $WINEPREFIX" >&2
    wine_prefix_setup win10 x11
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
    wine_prefix_restart
    touch "$WINEPREFIX/.hookhelper-ready"
}

mkdir -p "$root/build"
exec 9>"$WINEPREFIX.lock"
flock 9
# A server of this prefix left by a run that was cut off holds the display of
# X servers that are gone; the lock says no run of ours uses it now.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
make_prefix

wineserver -p
wine_server=yes
# Wine's own background services start with the first program of a server and
# inherit its output; started here, detached, they leave the test's alone.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

# Ends before CTest's time-out would, so that the trap still ends the servers;
# a program cut off before GoogleTest's end fails (scripts/wine-run --googletest).
timeout --kill-after=10 240 "$root/scripts/wine-run" --googletest "$@"

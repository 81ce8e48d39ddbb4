#!/usr/bin/env bash
# Makes the Debian 13 (trixie) root that the tests' second Wine, Wine 10,
# runs from, or finds it made, and prints its path. It is kept outside the
# clone, in the user's cache (HOOKHELPER_CACHE, or
# ${XDG_CACHE_HOME:-$HOME/.cache}/hookhelper), and shared by every clone and
# run; one maker at a time (flock), and a root that was not finished (no
# marker) is made again. Everything it mounts lives in a mount namespace of
# its own, so nothing stays mounted when it ends.
#   usage: scripts/wine10-root.sh
# Exit code 77, with the reason on standard error, where the root cannot be
# made here: not root, no debootstrap, no mount namespace, the Debian archive
# unreachable. The mirror is the machine's own Debian archive
# (HOOKHELPER_DEBIAN_MIRROR overrides it).
# Needs: root, debootstrap, unshare and chroot (util-linux, coreutils), flock.
set -Eeuo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/wine10-mounts
source "$here/wine10-mounts"

cache=${HOOKHELPER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hookhelper}/wine10-trixie
root=$cache/root
# What the root holds, written in its marker: a root with another marker is made again.
setup="debootstrap --variant=minbase trixie; wine wine64 without recommends"
marker=$root/.hookhelper-complete

cannot() {
    echo "Wine 10 cannot run here: $*" >&2
    exit 77
}

ready() { [ "$(cat "$marker" 2>/dev/null)" = "$setup" ] && [ -x "$root/usr/bin/wine" ]; }

# Every run in the root mounts what it needs in a namespace of its own.
[ "$(id -u)" -eq 0 ] || cannot "running Wine 10 from its Debian 13 root takes root (chroot, mounts)"
unshare --mount true 2>/dev/null ||
    cannot "no mount namespace can be made (unshare --mount failed; a container needs CAP_SYS_ADMIN and no AppArmor rule against mounts)"
if ready; then
    echo "$root"
    exit 0
fi

command -v debootstrap >/dev/null || cannot "debootstrap is not installed (scripts/provision.sh installs it)"
[ -f /usr/share/debootstrap/scripts/trixie ] || cannot "this debootstrap does not know Debian 13 (trixie)"

mirror=${HOOKHELPER_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
    # The machine's own archive: the first Debian URI apt is given.
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '$1 == "URIs:" && $2 ~ /\/debian\/?$/ { print $2; exit }')
    [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' \
        /etc/apt/sources.list 2>/dev/null || true)
    mirror=${mirror:-http://deb.debian.org/debian}
fi

mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
# Another clone may have made it while this one waited.
if ready; then
    echo "$root"
    exit 0
fi

log=$cache/build.log
new=$cache/root.new
echo "making the Debian 13 root for Wine 10 in $root (from $mirror; log: $log)" >&2
started=$SECONDS
rm -rf "$new" "$root"
# debootstrap mounts proc and sys in the root it makes: in a namespace of its own.
if ! unshare --mount --propagation private \
    debootstrap --variant=minbase trixie "$new" "$mirror" >"$log" 2>&1; then
    tail -n 5 "$log" >&2
    rm -rf "$new"
    cannot "debootstrap of Debian 13 from $mirror failed (no network, or the archive is unreachable)"
fi
if ! wine10_in_root "$new" / env DEBIAN_FRONTEND=noninteractive sh -c \
    'apt-get update -qq && apt-get install -y -qq --no-install-recommends wine wine64 && apt-get clean' \
    >>"$log" 2>&1; then
    tail -n 5 "$log" >&2
    rm -rf "$new"
    cannot "installing wine and wine64 in the Debian 13 root failed"
fi
echo "$setup" >"$new/.hookhelper-complete"
mv "$new" "$root"
echo "made the Debian 13 root in $((SECONDS - started)) s: $(du -sh "$root" | cut -f1), $(wine10_in_root "$root" / wine --version 2>/dev/null)" >&2
echo "$root"

#!/usr/bin/env bash
# The README's two commands, ./dev demo and ./dev test, on a bare Debian 12:
# a minimal root (debootstrap --variant=minbase bookworm) with nothing of this
# machine's packages, so that a package the scripts forget to install fails
# here and not on a user's machine. The pristine root is made once and kept
# as a tarball in the user's cache; every run starts from a fresh copy of it,
# so provisioning runs from nothing each time. The current commit is cloned
# into it (uncommitted changes are not seen) and both commands run inside, in
# a mount and process namespace of their own: its mounts and every process
# left inside end with the check.
#   usage: scripts/check-bare-system.sh WORK_FOLDER
# Needs: root, debootstrap, unshare, git, the network to Debian's mirror.
# Exits 77 (CTest's skip) when root or debootstrap is missing, or when it
# runs inside another bare-system check (HOOKHELPER_INSIDE_BARE_CHECK).
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:?usage: scripts/check-bare-system.sh WORK_FOLDER}
skip() { echo "skipped: $*"; exit 77; }

[ "${HOOKHELPER_INSIDE_BARE_CHECK:-}" != 1 ] || skip "inside the bare-system check"
[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap, chroot and mounts)"
command -v debootstrap >/dev/null || skip "needs debootstrap (apt-get install debootstrap)"
command -v unshare >/dev/null || skip "needs unshare (util-linux)"

mirror=http://deb.debian.org/debian
cache="${XDG_CACHE_HOME:-$HOME/.cache}/hookhelper"
pristine="$cache/debian-12-minbase.tar"
commit=$(git -C "$root" rev-parse HEAD)

# The pristine root, made by the first check that finds none; the others wait.
# The sources are those of a Debian 12 installation: the release, its updates
# and its security updates.
make_pristine() {
    local made="$cache/debian-12-minbase.new"
    rm -rf "$made"
    echo "making a bare Debian 12 root in $made (kept as $pristine)"
    debootstrap --variant=minbase bookworm "$made" "$mirror" >"$made.log" 2>&1 ||
        { tail -n 20 "$made.log"; echo "debootstrap failed; its log: $made.log" >&2; return 1; }
    cat >"$made/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
    rm -rf "$made"/var/cache/apt/archives/*.deb "$made"/var/lib/apt/lists/*
    tar -C "$made" --numeric-owner -cf "$pristine.new" .
    mv "$pristine.new" "$pristine"
    rm -rf "$made" "$made.log"
}
mkdir -p "$cache"
(
    flock 9
    [ -f "$pristine" ] || make_pristine
) 9>"$cache/debian-12-minbase.lock"

system="$work/root"
rm -rf "$work" "$work.log"
mkdir -p "$system"
tar -C "$system" --numeric-owner -xf "$pristine"
cp /etc/resolv.conf "$system/etc/resolv.conf"
# This machine's own certificate authorities (a proxy's, say) come along, as a
# user's machine has its own: the ca-certificates package that provisioning
# installs takes them in, and Node.js is pointed at the result when it is here.
node_certificates=()
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$system/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$system/usr/local/share/ca-certificates/"
    node_certificates=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
fi
git clone -q --no-checkout "$root" "$system/root/hookhelper"
git -C "$system/root/hookhelper" checkout -q --detach "$commit"
echo "commit ${commit:0:12} in a fresh bare Debian 12 root, $system"

# Inside: proc of the new process namespace, the machine's sys, dev and
# dev/pts; a login's plain environment. The fuzz targets are built but not
# run (HOOKHELPER_FUZZ_SECONDS=0): they need nothing the build does not.
# shellcheck disable=SC2016  # expanded inside, by the namespace's shell
inside='
set -e
mount -t proc proc "$1/proc"
mount --bind /sys "$1/sys"
mount --bind /dev "$1/dev"
mount --bind /dev/pts "$1/dev/pts"
exec chroot "$1" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root TERM=dumb LANG=C.UTF-8 HOOKHELPER_INSIDE_BARE_CHECK=1 HOOKHELPER_FUZZ_SECONDS=0 "${@:2}" \
    /bin/bash -c "cd /root/hookhelper &&
        start=\$(date +%s) && ./dev demo && demo=\$(date +%s) && ./dev test && end=\$(date +%s) &&
        echo && echo \"on the bare system: ./dev demo \$((demo - start)) s (installs included), ./dev test \$((end - demo)) s\""
'
# Everything the two commands print goes to a log beside the work folder;
# here the inner summary and the timings, or the end of the log on a failure.
log="$work.log"
status=0
unshare --mount --pid --fork --propagation private /bin/bash -c "$inside" inside "$system" \
    "${node_certificates[@]}" >"$log" 2>&1 || status=$?
if [ $status -eq 0 ]; then
    sed -n '/^== summary of/,$p' "$log"
    echo "./dev demo and ./dev test passed on a bare Debian 12 (their output: $log)"
    rm -rf "$work"
else
    tail -n 60 "$log"
    echo "FAILED on a bare Debian 12 (status $status); the root stays in $system, the whole output in $log" >&2
fi
exit $status

#!/usr/bin/env bash
# Installs with apt what building and testing need and this machine lacks;
# says what it installs, does nothing when all is there.
#   usage: scripts/provision.sh [--without-fuzzing]
# Needs: Debian 12 (the package names), apt-get, and root or sudo when
# something is missing. --without-fuzzing: clang 14 and libFuzzer are left
# out (the demo, the Windows build and the package do not use them).
set -Eeuo pipefail

fuzzing=yes
case ${1:-} in
    "") ;;
    --without-fuzzing) fuzzing=no ;;
    *) echo "usage: scripts/provision.sh [--without-fuzzing]" >&2; exit 2 ;;
esac

missing=()
# The Windows build: clang and lld against mingw-w64's headers, libraries,
# libstdc++ (POSIX threads) and resource compiler; llvm's readobj and
# pdbutil read the programs' headers and PDBs in the release tests.
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v clang++-22 >/dev/null || missing+=(clang-22)
[ -x /usr/lib/llvm-22/bin/ld.lld ] || missing+=(lld-22)
command -v llvm-readobj-22 >/dev/null || missing+=(llvm-22)
command -v llvm-pdbutil-22 >/dev/null || missing+=(llvm-22)
command -v wine >/dev/null || missing+=(wine wine64)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
# CMake's default generator, Unix Makefiles, which the GoogleTest lookup's
# check and the SDK's consumer build use, as an application team would.
command -v make >/dev/null || missing+=(make)
command -v g++ >/dev/null || missing+=(g++)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v file >/dev/null || missing+=(file)
command -v flock >/dev/null || missing+=(util-linux)
command -v shellcheck >/dev/null || missing+=(shellcheck)
# The two-monitor test's desktop: Xephyr with two screens inside Xvfb.
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v Xephyr >/dev/null || missing+=(xserver-xephyr)
# The tests under Wine 10 make their Debian 13 root with it (scripts/wine10-root.sh).
command -v debootstrap >/dev/null || missing+=(debootstrap)
# The release package: its zip, signature and the clones of its check.
command -v python3 >/dev/null || missing+=(python3)
command -v osslsigncode >/dev/null || missing+=(osslsigncode)
command -v openssl >/dev/null || missing+=(openssl)
command -v git >/dev/null || missing+=(git)
# Release signing with a PKCS#11 token: the signing test uses a software token.
command -v softhsm2-util >/dev/null || missing+=(softhsm2)
command -v pkcs11-tool >/dev/null || missing+=(opensc)
[ -f /usr/lib/x86_64-linux-gnu/engines-3/pkcs11.so ] || missing+=(libengine-pkcs11-openssl)
# The CI workflow's validator comes from the npm registry.
command -v npx >/dev/null || missing+=(nodejs npm)
# The fuzz targets: clang 14 with libFuzzer and the sanitizer runtimes.
if [ $fuzzing = yes ]; then
    command -v clang++-14 >/dev/null || missing+=(clang)
    dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
fi

[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

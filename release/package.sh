#!/usr/bin/env bash
# The release package.
#   release/package.sh [--unsigned]  build/package/hookhelper-<version>-win64.zip
#       and its -debug.zip, signed when HOOKHELPER_SIGN_PFX or a token is given
#       (release/sign.sh); --unsigned: never signed
#   release/package.sh --check [FOLDER]  the current commit built twice, in two
#       clones in folders of different names and lengths and in two different
#       environments, must give the same bytes; the builds go to FOLDER and
#       stay there (default: a temporary folder, removed when the builds agree)
# Needs: what the win preset builds with (scripts/provision.sh
# --without-fuzzing), python3, git; osslsigncode and openssl to sign.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

say() { printf '\n== %s\n' "$*"; }

package_build_dir="$root/build/package-build"
package_out="$root/build/package"
package_shipped=(hookhelper_x64 hookhelper-query)

# The one environment the package's bytes are made in, whatever the caller's:
# the compiler driver reads library and include paths (LIBRARY_PATH, CPATH,
# ...) and CMake flags (CXXFLAGS, LDFLAGS) from the environment, and the link
# command ends up in the PDB. The caller's other variables (locale, time zone,
# home, user, a compiler launcher such as ccache) are dropped too; only
# SOURCE_DATE_EPOCH passes. The file mode mask is fixed as well.
package_fixed_environment=(PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
    USER=hookhelper LOGNAME=hookhelper)

# package_in_fixed_environment COMMAND...: runs COMMAND (a function too) in a
# subshell with nothing of the caller's environment but SOURCE_DATE_EPOCH.
package_in_fixed_environment() {
    (
        local name assignment
        for name in $(compgen -e); do
            [ "$name" = SOURCE_DATE_EPOCH ] || unset "$name" 2>/dev/null || true
        done
        for assignment in "${package_fixed_environment[@]}" HOME="$package_build_dir/home"; do
            export "${assignment?}"
        done
        mkdir -p "$HOME"
        umask 022
        "$@"
    )
}

# Only the two shipped executables, from a build folder of their own made with
# the win preset: the same flags as the programs the tests run
# (build/win/bin), so the same bytes.
package_compile() {
    say "building the shipped executables in $package_build_dir (preset win, fixed environment)"
    # A compiler launcher (ccache) could hand back objects compiled in another
    # checkout: the package is built from its own sources every time.
    package_in_fixed_environment cmake --preset win -B "$package_build_dir" \
        -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
    # The SDK also ships the stand-in hook library (release/sdk.sh).
    package_in_fixed_environment cmake --build "$package_build_dir" -j "$jobs" --target "${package_shipped[@]}" vandrelhook_x64
}

# The executables go to $1 as the linker wrote them (no DWARF, no symbol table:
# cmake/windows.cmake), their PDBs to $2; each executable names its PDB by
# file name in its CodeView record. Neither may hold the checkout's path.
package_stage() {
    local stage=$1 debug=$2 name file
    for name in "${package_shipped[@]}"; do
        cp "$package_build_dir/bin/$name.exe" "$stage/"
        cp "$package_build_dir/bin/$name.pdb" "$debug/"
        for file in "$stage/$name.exe" "$debug/$name.pdb"; do
            if grep -q -F "$root" "$file"; then
                echo "$file holds the checkout's path $root" >&2
                return 1
            fi
        done
    done
}

# The commit's time, the same in every build of it: the zip entries' date.
package_epoch() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif ! git -C "$root" log -1 --format=%ct 2>/dev/null; then
        echo "not a git checkout: set SOURCE_DATE_EPOCH to the sources' time (seconds since 1970)" >&2
        return 1
    fi
}

# zip FILE FOLDER NAME=PATH...: a zip whose bytes depend only on its contents.
package_zip() {
    local output=$1 folder=$2
    shift 2
    package_in_fixed_environment python3 "$root/release/deterministic_zip.py" "$output" "$SOURCE_DATE_EPOCH" "$folder" "$@"
}

# shellcheck source=release/sign.sh
source "$root/release/sign.sh"

# Signs the staged executables when a certificate is given; says so plainly when not.
package_sign() {
    local stage=$1 unsigned=$2
    say "signing"
    sign_programs "$stage" "$unsigned" "${package_shipped[@]}"
}

# ./dev package [--unsigned]: build/package/hookhelper-<version>-win64.zip and,
# beside it, the PDBs in hookhelper-<version>-win64-debug.zip.
package_make() {
    local unsigned=$1 version folder stage debug made
    # A refused or failed run leaves no package behind, not even an earlier
    # one: the zips are written beside and moved in only when all are made.
    rm -rf "$package_out"
    signing_check_settings "$unsigned"
    SOURCE_DATE_EPOCH=$(package_epoch)
    export SOURCE_DATE_EPOCH
    package_compile
    version=$(<"$package_build_dir/version.txt")
    folder="hookhelper-$version-win64"
    stage="$package_build_dir/stage" debug="$package_build_dir/debug" made="$package_build_dir/made"
    rm -rf "$stage" "$debug" "$made"
    mkdir -p "$stage/docs" "$debug" "$made"
    package_stage "$stage" "$debug"
    package_sign "$stage" "$unsigned"
    cp "$root/release/README.md" "$stage/"  # the release's own, for its users
    cp "$root/docs/protocol.md" "$stage/docs/"
    (cd "$stage" && sha256sum hookhelper_x64.exe hookhelper-query.exe README.md docs/protocol.md >SHA256SUMS)
    say "writing $package_out/$folder.zip"
    package_zip "$made/$folder.zip" "$folder" \
        hookhelper_x64.exe="$stage/hookhelper_x64.exe" hookhelper-query.exe="$stage/hookhelper-query.exe" \
        README.md="$stage/README.md" docs/protocol.md="$stage/docs/protocol.md" SHA256SUMS="$stage/SHA256SUMS"
    package_zip "$made/$folder-debug.zip" "$folder" \
        hookhelper_x64.pdb="$debug/hookhelper_x64.pdb" hookhelper-query.pdb="$debug/hookhelper-query.pdb"
    local sdk_signed=0
    if [ "$unsigned" != unsigned ] && signing_configured; then sdk_signed=1; fi
    package_in_fixed_environment env HOOKHELPER_SDK_SIGNED=$sdk_signed \
        "$root/release/sdk.sh" "$package_build_dir" "$stage" "$made" >/dev/null
    mv "$made" "$package_out"
    (cd "$package_out" && ls -l ./*.zip && sha256sum ./*.zip)
    (cd "$debug" && ls -l ./*.pdb && sha256sum ./*.pdb)
}

# What two builds must have in common, relative to a checkout.
package_compared_files() {
    local build=$1
    (cd "$build" && ls build/package/*.zip build/package-build/stage/*.exe build/package-build/debug/*.pdb)
}

# Sizes and SHA-256 of each file in both builds; fails on any difference.
package_compare() {
    local first=$1 second=$2 file status=0
    say "comparing the two builds"
    while read -r file; do
        printf '%s\n' "$file"
        printf '  %9d bytes  %s  first\n' "$(stat -c %s "$first/$file")" "$(sha256sum <"$first/$file" | cut -c1-64)"
        printf '  %9d bytes  %s  second\n' "$(stat -c %s "$second/$file")" "$(sha256sum <"$second/$file" | cut -c1-64)"
        if ! cmp -s "$first/$file" "$second/$file"; then
            echo "  DIFFERENT"
            status=1
        fi
    done < <(package_compared_files "$first")
    if ! diff <(package_compared_files "$first") <(package_compared_files "$second"); then
        echo "the two builds made different files"
        status=1
    fi
    return $status
}

# A caller's environment as unlike this one as a build machine's may be: other
# library and include paths, compiler flags, locale, time zone, home, user,
# file mode mask and a compiler launcher. None of it may reach the package.
package_other_environment() {
    local elsewhere=$1
    mkdir -p "$elsewhere/lib" "$elsewhere/include" "$elsewhere/home"
    (
        export LIBRARY_PATH="$elsewhere/lib" CPATH="$elsewhere/include" C_INCLUDE_PATH="$elsewhere/include"
        export CPLUS_INCLUDE_PATH="$elsewhere/include" CXXFLAGS="-O0 -DELSEWHERE" CFLAGS="-O0" LDFLAGS="-L$elsewhere/lib"
        export LANG=POSIX LC_ALL=POSIX TZ=Pacific/Kiritimati HOME="$elsewhere/home"
        export USER=someone-else LOGNAME=someone-else CMAKE_CXX_COMPILER_LAUNCHER=env
        umask 077
        shift
        "$@"
    )
}

# One unsigned package build of the commit in a fresh clone, in the caller's
# environment (ENVIRONMENT own) or in package_other_environment (other); its
# output goes to a log.
package_clone_build() {
    local clone=$1 commit=$2 environment=$3 run=()
    say "building commit ${commit:0:12} in $clone ($environment environment)"
    git clone -q --no-checkout "$root" "$clone" && git -C "$clone" checkout -q --detach "$commit" || return 1
    [ "$environment" = own ] || run=(package_other_environment "$clone.environment")
    # Unsigned on purpose, so release mode (HOOKHELPER_RELEASE) does not apply.
    if ! (cd "$clone" && "${run[@]}" env -u HOOKHELPER_RELEASE ./dev package --unsigned) >"$clone.log" 2>&1; then
        tail -n 30 "$clone.log"
        echo "the package build in $clone failed; its log: $clone.log" >&2
        return 1
    fi
}

# --check [FOLDER]: the two builds of the current commit go to FOLDER; the
# second in another environment and a much longer folder path.
package_check() {
    local folder=$1 commit first second
    commit=$(git -C "$root" rev-parse HEAD)
    if [ -n "$(git -C "$root" status --porcelain)" ]; then
        say "NOTE: the work tree has uncommitted changes; the check builds commit ${commit:0:12} and cannot see them"
    fi
    first="$folder/one" second="$folder/second-clone/in/a/much/longer/folder/of/another/name"
    mkdir -p "$folder" "$(dirname "$second")"
    if ! package_clone_build "$first" "$commit" own || ! package_clone_build "$second" "$commit" other ||
        ! package_compare "$first" "$second"; then
        echo "the two builds of ${commit:0:12} differ or failed; both stay in $folder" >&2
        return 1
    fi
    say "the two builds of ${commit:0:12} are identical byte for byte"
}

case ${1:-} in
    "") package_make signed ;;
    --unsigned) package_make unsigned ;;
    --check)
        if [ -n "${2:-}" ]; then
            package_check "$2"
        else
            folder=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-package-check.XXXXXX")
            package_check "$folder"
            rm -rf "$folder"
        fi
        ;;
    *) echo "usage: release/package.sh [--check [FOLDER] | --unsigned]" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# release/sdk.sh BUILD_DIR PROGRAMS_DIR OUTPUT_DIR: writes
# OUTPUT_DIR/hookhelper-<version>-win64-sdk.zip, one folder
# hookhelper-<version>-win64-sdk/ laid out as cmake --install lays it out
# (cmake/install.cmake): the README, the header-only client, the CMake package,
# the protocol, the example application, the stand-in hook library of
# BUILD_DIR (it must be built), and in bin/ the two programs taken from
# PROGRAMS_DIR (the release's, as the tests ran them, signed when a certificate was given;
# then HOOKHELPER_SDK_SIGNED=1 leaves the unsigned stand-in out). BUILD_DIR is a
# configured build of this project for Windows (its cache names the version). Reproducible: entries dated SOURCE_DATE_EPOCH, which must be set.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: sdk.sh BUILD_DIR PROGRAMS_DIR OUTPUT_DIR}" && pwd)
programs=${2:?usage: sdk.sh BUILD_DIR PROGRAMS_DIR OUTPUT_DIR}
out=${3:?usage: sdk.sh BUILD_DIR PROGRAMS_DIR OUTPUT_DIR}
: "${SOURCE_DATE_EPOCH:?set SOURCE_DATE_EPOCH to the sources\' time (seconds since 1970)}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
folder="hookhelper-$version-win64-sdk"
stage=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-sdk.XXXXXX")
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --component sdk --prefix "$stage/$folder" >/dev/null
for file in README.md stand-in/hookhelper-stand-in-hook_x64.dll; do
    if [ ! -f "$stage/$folder/$file" ]; then
        echo "sdk.sh: $file is missing (the stand-in is the target vandrelhook_x64 of $build)" >&2
        exit 1
    fi
done
# The stand-in is unsigned, and a signed helper loads only a hook library its
# publisher signed: the SDK of a signed package leaves it out.
if [ "${HOOKHELPER_SDK_SIGNED:-0}" = 1 ]; then rm -r "$stage/$folder/stand-in"; fi
mkdir -p "$stage/$folder/bin"
cp "$programs/hookhelper_x64.exe" "$programs/hookhelper-query.exe" "$stage/$folder/bin/"
# Only the programs come from a build; nothing else may name a build folder.
if grep -r -l -F -e "$root" -e "$build" --exclude-dir=bin "$stage/$folder"; then
    echo "sdk.sh: the files above name a build or source folder" >&2
    exit 1
fi

entries=()
while IFS= read -r file; do
    entries+=("$file=$stage/$folder/$file")
done < <(cd "$stage/$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
mkdir -p "$out"
python3 "$root/release/deterministic_zip.py" "$out/$folder.zip" "$SOURCE_DATE_EPOCH" "$folder" "${entries[@]}"
echo "$out/$folder.zip"

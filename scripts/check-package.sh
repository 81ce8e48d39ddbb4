#!/usr/bin/env bash
# The release package of the current commit: built twice in two clones, the
# bytes compared (release/package.sh --check); then the package's programs
# and PDBs unpacked into one folder, as a user who debugs them would: their
# mitigations and symbols, and (when the work tree is the commit the package
# was built from) the same bytes as BIN_FOLDER, whose programs the tests ran;
# the programs started under Wine (tests/windows/packaged_programs.cmake, as
# the Windows test list runs it); signing them with a throwaway certificate.
#   usage: scripts/check-package.sh BIN_FOLDER   (build/win/bin)
# Needs: git, python3, llvm's readobj and pdbutil, Wine, osslsigncode, openssl.
set -Euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:?usage: scripts/check-package.sh BIN_FOLDER}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-package-check.XXXXXX")
status=0

if ! "$root/release/package.sh" --check "$work/builds"; then
    echo "the builds and their logs stay in $work/builds for a closer look (diffoscope compares builds)" >&2
    exit 1
fi
zip=$(echo "$work"/builds/one/build/package/hookhelper-*-win64.zip)
python3 -m zipfile -e "$zip" "$work/unpacked" && python3 -m zipfile -e "${zip%.zip}-debug.zip" "$work/unpacked" ||
    status=1
unpacked=$(echo "$work"/unpacked/hookhelper-*-win64)

# The zip is read by the helper's users, not by readers of the repository:
# its own README, and no document that sends them to a file the zip lacks or
# to the checkout's commands and folders.
package_documents() {
    local folder=$1 file target failures=0
    cmp -s "$folder/README.md" "$root/release/README.md" ||
        { echo "FAIL  the package's README.md is not release/README.md"; failures=1; }
    for file in README.md docs/protocol.md; do
        while read -r target; do
            target=${target%%#*}
            [ -z "$target" ] || [ -e "$(dirname "$folder/$file")/$target" ] ||
                { echo "FAIL  $file links to $target, which the zip lacks"; failures=1; }
        done < <(grep -o '](\([^)]*\))' "$folder/$file" | sed 's/^](//; s/)$//' | grep -v -E '^[a-z]+:')
        if grep -n -E '\./dev\b|build/win|[`(](src|tests|scripts|tools|testkit)/' "$folder/$file"; then
            echo "FAIL  $file points into the repository (the lines above)"
            failures=1
        fi
    done
    [ $failures -eq 0 ] && echo "ok    README.md is the release's own; README.md and docs/protocol.md point only into the zip"
}

echo "== the package's documents"
package_documents "$unpacked" || status=1

echo "== the package's programs: mitigations and PDBs"
"$root/tests/release/mitigations_test.sh" "$root/README.md" --package "$zip" || status=1
"$root/tests/release/pdb_symbols_test.sh" "$unpacked"/*.exe || status=1

if [ -n "$(git -C "$root" status --porcelain)" ] || [ ! -f "$bin/hookhelper_x64.exe" ]; then
    echo "== NOTE: not compared with $bin (uncommitted changes, or no win build)"
else
    echo "== the package's programs and PDBs are $bin's, byte for byte"
    for file in "$unpacked"/*.exe "$unpacked"/*.pdb; do
        cmp "$file" "$bin/${file##*/}" && echo "same  ${file##*/}" || status=1
    done
fi

echo "== the package's programs under Wine"
cmake "-DPACKAGE=${zip%/*}" "-DBIN=$bin" "-DWORK=$work/packaged" "-DEMULATOR=$root/scripts/wine-run" \
    -P "$root/tests/windows/packaged_programs.cmake" || status=1
echo "== signing the package's programs with a throwaway certificate"
"$root/tests/release/signing_test.sh" "$zip" "$work/builds/one" || status=1

if [ $status -eq 0 ]; then rm -rf "$work"; else echo "the package check failed; its files stay in $work" >&2; fi
exit $status

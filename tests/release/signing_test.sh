#!/usr/bin/env bash
# Signs the executables of a release package with a throwaway self-signed
# code-signing certificate made here, through the functions ./dev package uses,
# and checks what a verifier sees: the signature holds, is SHA-256, names the
# signer, and breaks when one byte of the program changes; a wrong password
# signs nothing.
#   usage: tests/release/signing_test.sh PACKAGE.zip
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=release/sign.sh
source "$root/release/sign.sh"

zip=${1:?usage: signing_test.sh PACKAGE.zip}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-signing-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
signer="hookhelper throwaway test signer"

check() {
    local what=$1
    shift
    if "$@" >"$work/check.log" 2>&1; then
        echo "ok    $what"
    else
        echo "FAIL  $what"
        sed 's/^/      /' "$work/check.log"
        failures=$((failures + 1))
    fi
}

fails() { ! "$@"; }

make_certificate() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=$signer" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null &&
        HOOKHELPER_SIGN_PASSWORD=$(openssl rand -hex 16) &&
        export HOOKHELPER_SIGN_PASSWORD HOOKHELPER_SIGN_PFX="$work/signer.pfx" &&
        openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$HOOKHELPER_SIGN_PFX" \
            -passout env:HOOKHELPER_SIGN_PASSWORD
}

# What a verifier outside our scripts reports, trusting only the test's certificate.
verified_by_osslsigncode() {
    osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 &&
        grep -q "$signer" "$work/verify.log" && grep -qi "digest algorithm *: *sha256" "$work/verify.log"
}

# One byte of the program's code changed after signing.
tampered() {
    cp "$1" "$work/tampered.exe"
    printf '\xcc' | dd of="$work/tampered.exe" bs=1 seek=1100 conv=notrunc status=none
    echo "$work/tampered.exe"
}

check_program() {
    local exe=$1 original="$work/original.exe"
    cp "$exe" "$original"
    check "$(basename "$exe"): an unsigned file does not verify" fails verified_by_osslsigncode "$exe"
    check "$(basename "$exe"): a wrong password signs nothing" \
        fails env HOOKHELPER_SIGN_PASSWORD=wrong bash -c "source '$root/release/sign.sh' && sign_executable '$exe'"
    check "$(basename "$exe"): left as it was after the failed signing" cmp "$exe" "$original"
    check "$(basename "$exe"): signs and verifies" sign_executable "$exe"
    check "$(basename "$exe"): verified by osslsigncode, SHA-256, by the test signer" verified_by_osslsigncode "$exe"
    check "$(basename "$exe"): one changed byte breaks the signature" fails verified_by_osslsigncode "$(tampered "$exe")"
}

unset HOOKHELPER_SIGN_CA HOOKHELPER_SIGN_TIMESTAMP_URL
if ! python3 -m zipfile -e "$zip" "$work/package" || ! make_certificate; then
    echo "FAIL  could not unpack $zip or make the test certificate" >&2
    exit 1
fi
for exe in "$work"/package/*/*.exe; do check_program "$exe"; done
[ "$(find "$work/package" -name '*.exe' | wc -l)" -eq 2 ] || { echo "FAIL  expected two programs in $zip"; exit 1; }
if [ $failures -ne 0 ]; then echo "signing test: $failures check(s) failed"; exit 1; fi
echo "signing test: passed"

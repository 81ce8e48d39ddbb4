#!/usr/bin/env bash
# Makes throwaway certificates (a root and two code-signing certificates it
# issued), signs the tests' helper and copies of the stand-in hook library
# with them (osslsigncode, SHA-256), changes one byte of two signed copies, and
# runs signed_hook_library_test.exe on them under the project's Wine prefix.
#   usage: tests/app/signed_hook_library_test.sh TEST_PROGRAM BIN
# BIN: the build's bin folder (hookhelper_x64_test.exe, vandrelhook_x64.dll).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
test_program=${1:?usage: signed_hook_library_test.sh TEST_PROGRAM BIN}
bin=${2:?usage: signed_hook_library_test.sh TEST_PROGRAM BIN}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-signed-library.XXXXXX")
trap 'rm -rf "$work"' EXIT

# issue NAME: a code-signing certificate for NAME issued by the root, as
# NAME.pem (certificate then root, the chain the signature carries) and NAME.key.
issue() {
    local name=$1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=hookhelper throwaway signer $name" \
        -keyout "$work/$name.key" -out "$work/$name.csr" 2>/dev/null &&
        printf '%s\n' "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" \
            "extendedKeyUsage=codeSigning" >"$work/signer.ext" &&
        openssl x509 -req -in "$work/$name.csr" -CA "$work/root.pem" -CAkey "$work/root.key" \
            -set_serial "0x$(openssl rand -hex 8)" -days 2 -extfile "$work/signer.ext" -out "$work/$name.crt" 2>/dev/null &&
        cat "$work/$name.crt" "$work/root.pem" >"$work/$name.pem"
}

# sign NAME IN OUT: OUT is IN signed with NAME's certificate.
sign() {
    osslsigncode sign -certs "$work/$1.pem" -key "$work/$1.key" -h sha256 -n hookhelper \
        -in "$2" -out "$3" >"$work/sign.log" 2>&1 || { cat "$work/sign.log" >&2; return 1; }
}

files="$work/files"
mkdir -p "$files"
if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=hookhelper throwaway root" \
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$work/root.key" -out "$work/root.pem" 2>/dev/null ||
    ! openssl x509 -in "$work/root.pem" -outform DER -out "$files/root.cer" ||
    ! issue ours || ! issue another ||
    ! sign ours "$bin/hookhelper_x64_test.exe" "$files/helper-ours.exe" ||
    ! sign ours "$bin/vandrelhook_x64.dll" "$files/hook-ours.dll" ||
    ! sign another "$bin/vandrelhook_x64.dll" "$files/hook-another.dll"; then
    echo "FAIL  cannot make the throwaway certificates or sign the files" >&2
    exit 1
fi
cp "$bin/vandrelhook_x64.dll" "$files/hook-unsigned.dll"
# One byte of code (0x400 + 700: inside .text, which the signature's hash covers).
cp "$files/hook-ours.dll" "$files/hook-tampered.dll"
printf '\xcc' | dd of="$files/hook-tampered.dll" bs=1 seek=1100 conv=notrunc status=none
# The helper: one byte of the DOS stub's text, which the hash covers too and
# nothing runs.
cp "$files/helper-ours.exe" "$files/helper-tampered.exe"
printf 'X' | dd of="$files/helper-tampered.exe" bs=1 seek=80 conv=notrunc status=none
if cmp -s "$files/hook-ours.dll" "$files/hook-tampered.dll" || cmp -s "$files/helper-ours.exe" "$files/helper-tampered.exe"; then
    echo "FAIL  a changed copy is the same as the signed one" >&2
    exit 1
fi
# osslsigncode, not ours, tells what a verifier makes of the files.
osslsigncode verify -CAfile "$work/root.pem" -in "$files/hook-ours.dll" >/dev/null 2>&1 ||
    { echo "FAIL  hook-ours.dll does not verify with osslsigncode" >&2; exit 1; }
for changed in hook-tampered.dll helper-tampered.exe; do
    if osslsigncode verify -CAfile "$work/root.pem" -in "$files/$changed" >/dev/null 2>&1; then
        echo "FAIL  $changed still verifies with osslsigncode" >&2
        exit 1
    fi
done

exec "$root/scripts/wine-run" --googletest "$test_program" "Z:${files//\//\\}"

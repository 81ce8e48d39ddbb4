#!/usr/bin/env bash
# Makes throwaway certificates (a root, and code-signing certificates it
# issued: two for the tests' accepted key "ours", one for the second accepted
# key "rotated", one for a key made here, "another"; and a root the test does
# not trust, with a certificate for "ours"), signs the tests' helper
# and stand-in hook libraries with them (osslsigncode, SHA-256), changes one
# byte of a signed copy, and runs signed_hook_library_test.exe on them under
# the project's Wine prefix.
#   usage: tests/app/signed_hook_library_test.sh TEST_PROGRAM BIN
# BIN: the build's bin folder (hookhelper_x64_test.exe, the stand-ins, hookdep.dll).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
keys="$root/tests/app/signing"
test_program=${1:?usage: signed_hook_library_test.sh TEST_PROGRAM BIN}
bin=${2:?usage: signed_hook_library_test.sh TEST_PROGRAM BIN}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-signed-library.XXXXXX")
# HOOKHELPER_KEEP_SIGNED_FILES=1 keeps them, for a run on Windows.
if [ "${HOOKHELPER_KEEP_SIGNED_FILES:-0}" = 1 ]; then
    trap 'echo "the signed files stay in $work/files" >&2' EXIT
else
    trap 'rm -rf "$work"' EXIT
fi

fail() { echo "FAIL  $*" >&2; exit 1; }

# issue NAME KEY [ROOT]: a code-signing certificate for KEY issued by ROOT
# (default: the root the test trusts), as
# NAME.pem (certificate then root, the chain the signature carries); a fresh
# serial number each time, so two certificates of one key differ.
issue() {
    local name=$1 key=$2 root=${3:-root}
    printf '%s\n' "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=codeSigning" >"$work/signer.ext" &&
        openssl req -new -key "$key" -subj "/CN=hookhelper throwaway signer $name" -out "$work/$name.csr" 2>/dev/null &&
        openssl x509 -req -in "$work/$name.csr" -CA "$work/$root.pem" -CAkey "$work/$root.key" \
            -set_serial "0x$(openssl rand -hex 8)" -days 2 -extfile "$work/signer.ext" -out "$work/$name.crt" 2>/dev/null &&
        cat "$work/$name.crt" "$work/$root.pem" >"$work/$name.pem" && cp "$key" "$work/$name.key"
}

# sign NAME IN OUT: OUT is IN signed with NAME's certificate.
sign() {
    osslsigncode sign -certs "$work/$1.pem" -key "$work/$1.key" -h sha256 -n hookhelper \
        -in "$2" -out "$3" >"$work/sign.log" 2>&1 || { cat "$work/sign.log" >&2; return 1; }
}

# The pinned list names the committed keys: what the tests' helper accepts is
# what these keys sign.
for key in ours rotated; do
    hash=$(openssl pkey -in "$keys/$key.key" -pubout -outform DER | sha256sum | cut -c1-64)
    grep -q "^$hash $key.key\$" "$keys/publisher-keys.txt" || fail "$key.key is not the key publisher-keys.txt names"
done

files="$work/files"
mkdir -p "$files"
if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=hookhelper throwaway root" \
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$work/root.key" -out "$work/root.pem" 2>/dev/null ||
    ! openssl x509 -in "$work/root.pem" -outform DER -out "$files/root.cer" ||
    ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=hookhelper throwaway root nobody trusts" \
        -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign" \
        -keyout "$work/stranger.key" -out "$work/stranger.pem" 2>/dev/null ||
    ! issue untrusted "$keys/ours.key" stranger ||
    ! openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/another-key.pem" 2>/dev/null ||
    ! issue ours "$keys/ours.key" || ! issue renewed "$keys/ours.key" || ! issue rotated "$keys/rotated.key" ||
    ! issue another "$work/another-key.pem" ||
    ! sign ours "$bin/hookhelper_x64_test.exe" "$files/helper-ours.exe" ||
    ! sign another "$bin/hookhelper_x64_test.exe" "$files/helper-another.exe" ||
    ! sign ours "$bin/vandrelhook_x64.dll" "$files/hook-ours.dll" ||
    ! sign renewed "$bin/vandrelhook_x64.dll" "$files/hook-renewed.dll" ||
    ! sign rotated "$bin/vandrelhook_x64.dll" "$files/hook-rotated.dll" ||
    ! sign another "$bin/vandrelhook_x64.dll" "$files/hook-another.dll" ||
    ! sign untrusted "$bin/vandrelhook_x64.dll" "$files/hook-untrusted-root.dll" ||
    ! sign ours "$bin/vandrelhook_with_dependency.dll" "$files/hook-with-dependency-ours.dll" ||
    ! sign ours "$bin/hookdep.dll" "$files/hookdep-ours.dll" ||
    ! sign ours "$bin/vandrelhook_changing_itself.dll" "$files/hook-changing-itself-ours.dll"; then
    fail "cannot make the throwaway certificates or sign the files"
fi
cmp -s "$work/ours.crt" "$work/renewed.crt" && fail "the renewed certificate is the same as the first"
cp "$bin/vandrelhook_x64.dll" "$files/hook-unsigned.dll"
cp "$bin/hookdep.dll" "$files/hookdep.dll"
# One byte of code (0x400 + 700: inside .text, which the signature's hash covers).
cp "$files/hook-ours.dll" "$files/hook-tampered.dll"
printf '\xcc' | dd of="$files/hook-tampered.dll" bs=1 seek=1100 conv=notrunc status=none
cmp -s "$files/hook-ours.dll" "$files/hook-tampered.dll" && fail "the changed copy is the same as the signed one"
# osslsigncode, not ours, tells what a verifier makes of the files.
osslsigncode verify -CAfile "$work/root.pem" -in "$files/hook-ours.dll" >/dev/null 2>&1 ||
    fail "hook-ours.dll does not verify with osslsigncode"
osslsigncode verify -CAfile "$work/root.pem" -in "$files/hook-tampered.dll" >/dev/null 2>&1 &&
    fail "hook-tampered.dll still verifies with osslsigncode"

# Not exec: the trap removes the signed files once the program ended.
"$root/scripts/wine-run" --googletest "$test_program" "Z:${files//\//\\}"

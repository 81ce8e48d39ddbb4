#!/usr/bin/env bash
# Signs the executables of a release package with a throwaway self-signed
# code-signing certificate made here, through the functions ./dev package uses,
# and checks what a verifier sees: the signature holds, is SHA-256, names the
# signer, and breaks when one byte of the program changes; a wrong password
# signs nothing. Time stamps come from a throwaway RFC 3161 authority on
# 127.0.0.1 (timestamp_authority.py, openssl ts): a time-stamped signature
# still verifies after the certificate expired, an unstamped one does not.
# Release mode refuses an unsigned package, a signature without a time stamp
# and a certificate that does not chain to the CA the caller names (a
# throwaway CA made here issues the one it accepts), an issuer the pin file
# does not list, and a key the helper's build does not accept; given the
# checkout the package was built in, a refused ./dev package there leaves no
# zip behind. With SoftHSM installed, the key also signs from a PKCS#11
# token (a software token made here), and a wrong PIN signs nothing.
#   usage: tests/release/signing_test.sh PACKAGE.zip [CHECKOUT]
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=release/sign.sh
source "$root/release/sign.sh"

zip=${1:?usage: signing_test.sh PACKAGE.zip [CHECKOUT]}
checkout=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/hookhelper-signing-test.XXXXXX")
authority_pid=""
trap '[ -z "$authority_pid" ] || kill "$authority_pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
signer="hookhelper throwaway test signer"
# The signing certificate is valid for one day; three days on it has expired.
after_expiry=$(($(date +%s) + 3 * 86400))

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

# issue_certificate CA NAME USAGE: a one-day certificate NAME for extended key
# usage USAGE issued by the throwaway CA in $work/CA.pem, in $work/NAME.pfx
# with the signing password.
issue_certificate() {
    local ca=$1 name=$2 usage=$3
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$signer ($name)" -keyout "$work/$name.key" \
        -out "$work/$name.csr" 2>/dev/null &&
        printf '%s\n' "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" \
            "extendedKeyUsage=$usage" >"$work/$name.ext" &&
        openssl x509 -req -in "$work/$name.csr" -CA "$work/$ca.pem" -CAkey "$work/$ca.key" -set_serial "0x$(openssl rand -hex 8)" \
            -days 1 -extfile "$work/$name.ext" -out "$work/$name.pem" 2>/dev/null &&
        openssl pkcs12 -export -inkey "$work/$name.key" -in "$work/$name.pem" -certfile "$work/$ca.pem" \
            -out "$work/$name.pfx" -passout env:HOOKHELPER_SIGN_PASSWORD
}

# Two throwaway CAs, a code-signing certificate issued by the first, and one
# issued by it for another use; the pin files that accept the first CA and
# the key of its code-signing certificate, and a pin file of the key alone.
make_issued_certificates() {
    local ca
    for ca in ca other-ca; do
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=hookhelper throwaway $ca" \
            -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign" \
            -keyout "$work/$ca.key" -out "$work/$ca.pem" 2>/dev/null || return 1
    done
    issue_certificate ca issued codeSigning && issue_certificate ca issued-for-servers serverAuth &&
        openssl x509 -in "$work/ca.pem" -noout -fingerprint -sha256 | cut -d= -f2 | tr -d : >"$work/issuers.txt" &&
        openssl x509 -in "$work/other-ca.pem" -noout -fingerprint -sha256 | cut -d= -f2 | tr -d : >"$work/other-issuers.txt" &&
        { openssl pkey -in "$work/issued.key" -pubout -outform DER | sha256sum | cut -c1-64; } >"$work/keys.txt" &&
        { openssl pkey -in "$work/key.pem" -pubout -outform DER | sha256sum | cut -c1-64; } >"$work/other-keys.txt"
}

# The authority's root and its time-stamping certificate (extended key usage
# timeStamping, critical, as RFC 3161 requires), and openssl ts's configuration.
make_authority_certificates() {
    local tsa="$work/tsa"
    mkdir -p "$tsa" && echo 01 >"$tsa/serial" &&
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=hookhelper throwaway TSA root" \
            -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign" \
            -keyout "$tsa/root.key" -out "$tsa/root.pem" 2>/dev/null &&
        openssl req -newkey rsa:2048 -nodes -subj "/CN=hookhelper throwaway TSA" \
            -keyout "$tsa/tsa.key" -out "$tsa/tsa.csr" 2>/dev/null &&
        printf '%s\n' "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" \
            "extendedKeyUsage=critical,timeStamping" >"$tsa/tsa.ext" &&
        openssl x509 -req -in "$tsa/tsa.csr" -CA "$tsa/root.pem" -CAkey "$tsa/root.key" -set_serial 2 \
            -days 2 -extfile "$tsa/tsa.ext" -out "$tsa/tsa.pem" 2>/dev/null &&
        cat >"$tsa/openssl.cnf" <<EOF
[ tsa ]
default_tsa = throwaway
[ throwaway ]
serial = $tsa/serial
signer_cert = $tsa/tsa.pem
certs = $tsa/root.pem
signer_key = $tsa/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.57264.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
ess_cert_id_alg = sha256
EOF
}

# Starts the authority; sets timestamp_url and HOOKHELPER_SIGN_TSA_CA.
start_authority() {
    make_authority_certificates || return 1
    python3 "$root/tests/release/timestamp_authority.py" "$work/tsa/openssl.cnf" "$work/tsa/url" \
        2>"$work/tsa/server.log" &
    authority_pid=$!
    for _ in $(seq 100); do
        [ -f "$work/tsa/url" ] && break
        kill -0 "$authority_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -f "$work/tsa/url" ] || { cat "$work/tsa/server.log" >&2; return 1; }
    timestamp_url=$(<"$work/tsa/url")
    export HOOKHELPER_SIGN_TSA_CA="$work/tsa/root.pem"
}

# A port on 127.0.0.1 where nothing listens.
closed_port_url() {
    printf 'http://127.0.0.1:%s/\n' "$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
}

# What a verifier outside our scripts reports, trusting only the test's certificate.
verified_by_osslsigncode() {
    osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 &&
        grep -q "$signer" "$work/verify.log" && grep -qi "digest algorithm *: *sha256" "$work/verify.log"
}

# verified_at TIME FILE [osslsigncode options]: the signature verifies as of
# TIME, with the time stamp checked against the authority's root.
verified_at() {
    local time=$1 file=$2
    shift 2
    osslsigncode verify -CAfile "${verify_ca:-$work/cert.pem}" -TSA-CAfile "$work/tsa/root.pem" -time "$time" \
        -in "$file" "$@" >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; return 1; }
}

# stamped_verifies_at TIME FILE: as verified_at, and the time stamp itself verified.
stamped_verifies_at() {
    verified_at "$1" "$2" && grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log"
}

# One byte of the program's code changed after signing.
tampered() {
    cp "$1" "$work/tampered.exe"
    printf '\xcc' | dd of="$work/tampered.exe" bs=1 seek=1100 conv=notrunc status=none
    echo "$work/tampered.exe"
}

# sign_copy ORIGINAL COPY [VARIABLE=VALUE...]: a fresh copy of the unsigned program, signed.
sign_copy() {
    local original=$1 copy=$2
    shift 2
    cp "$original" "$copy" &&
        env "$@" bash -c "source '$root/release/sign.sh' && sign_executable '$copy'"
}

check_signing() {
    local exe=$1 original="$work/original.exe" name
    name=$(basename "$exe")
    cp "$exe" "$original"
    check "$name: an unsigned file does not verify" fails verified_by_osslsigncode "$exe"
    check "$name: a wrong password signs nothing" \
        fails env HOOKHELPER_SIGN_PASSWORD=wrong bash -c "source '$root/release/sign.sh' && sign_executable '$exe'"
    check "$name: left as it was after the failed signing" cmp "$exe" "$original"
    check "$name: signs and verifies" sign_executable "$exe"
    check "$name: verified by osslsigncode, SHA-256, by the test signer" verified_by_osslsigncode "$exe"
    check "$name: one changed byte breaks the signature" fails verified_by_osslsigncode "$(tampered "$exe")"
    check "$name: without a time stamp, the signature fails once the certificate expired" \
        fails verified_at "$after_expiry" "$exe"
}

check_time_stamps() {
    local exe=$1 original="$work/original.exe" stamped="$work/stamped.exe" name
    name=$(basename "$exe")
    check "$name: signs with a time stamp from the local authority and verifies it" \
        sign_copy "$original" "$stamped" HOOKHELPER_SIGN_TIMESTAMP_URL="$timestamp_url"
    check "$name: osslsigncode verifies the time stamp against the authority's root" \
        stamped_verifies_at "$(date +%s)" "$stamped"
    check "$name: time-stamped, the signature still verifies once the certificate expired" \
        stamped_verifies_at "$after_expiry" "$stamped"
    check "$name: a time stamp from an authority not trusted does not verify" \
        fails env HOOKHELPER_SIGN_TIMESTAMP_URL="$timestamp_url" HOOKHELPER_SIGN_TSA_CA="$work/cert.pem" \
        bash -c "source '$root/release/sign.sh' && verify_signature '$stamped'"
    check "$name: expected time stamp missing: the unstamped signature does not pass" \
        fails env HOOKHELPER_SIGN_TIMESTAMP_URL="$timestamp_url" \
        bash -c "source '$root/release/sign.sh' && verify_signature '$exe'"
    check "$name: an authority that does not answer signs nothing" \
        fails sign_copy "$original" "$work/unanswered.exe" HOOKHELPER_SIGN_TIMESTAMP_URL="$(closed_port_url)"
    check "$name: left as it was after the unanswered signing" cmp "$work/unanswered.exe" "$original"
}

# sign_folder FOLDER MODE [VARIABLE=VALUE...]: sign_programs on the helper in
# FOLDER with those settings; prints its output.
sign_folder() {
    local folder=$1 wanted=$2
    shift 2
    env "$@" bash -c "source '$root/release/sign.sh' && sign_programs '$folder' '$wanted' hookhelper_x64" 2>&1
}

# refused FOLDER ORIGINAL MODE [VARIABLE=VALUE...]: signing is refused and the program left unsigned.
refused() {
    local folder=$1 original=$2
    shift 2
    ! sign_folder "$folder" "$@" && cmp "$folder/hookhelper_x64.exe" "$original"
}

# signed_and_stamped FOLDER ORIGINAL MODE [VARIABLE=VALUE...]
signed_and_stamped() {
    local folder=$1 verify_ca="$work/ca.pem"
    shift 2
    sign_folder "$folder" "$@" && stamped_verifies_at "$(date +%s)" "$folder/hookhelper_x64.exe"
}

# Release mode and the warnings, on a fresh copy of the helper each time.
check_release_mode() {
    local folder="$work/release" helper out row what outcome settings wanted
    helper=$(find "$work/original-package" -name hookhelper_x64.exe)
    mkdir -p "$folder"
    local stamped="HOOKHELPER_SIGN_TIMESTAMP_URL=$timestamp_url"
    local pinned="HOOKHELPER_SIGN_ISSUERS=$work/issuers.txt HOOKHELPER_PUBLISHER_KEYS=$work/keys.txt"
    local issued="HOOKHELPER_SIGN_PFX=$work/issued.pfx HOOKHELPER_SIGN_CA=$work/ca.pem $pinned"
    local -a cases=(
        "refuses without a certificate|refused|signed|HOOKHELPER_RELEASE=1 HOOKHELPER_SIGN_PFX= $stamped"
        "refuses --unsigned|refused|unsigned|HOOKHELPER_RELEASE=1 $issued $stamped"
        "refuses to sign without a time stamp|refused|signed|HOOKHELPER_RELEASE=1 $issued"
        "refuses a value other than 1 or 0|refused|signed|HOOKHELPER_RELEASE=yes $issued $stamped"
        "refuses a self-signed certificate with no CA named|refused|signed|HOOKHELPER_RELEASE=1 $stamped"
        "refuses a self-signed certificate against a CA|refused|signed|HOOKHELPER_RELEASE=1 HOOKHELPER_SIGN_CA=$work/ca.pem $stamped"
        "refuses a certificate issued under another CA|refused|signed|HOOKHELPER_RELEASE=1 HOOKHELPER_SIGN_PFX=$work/issued.pfx HOOKHELPER_SIGN_CA=$work/other-ca.pem $stamped"
        "refuses a certificate of the CA not meant for code signing|refused|signed|HOOKHELPER_RELEASE=1 HOOKHELPER_SIGN_PFX=$work/issued-for-servers.pfx HOOKHELPER_SIGN_CA=$work/ca.pem $stamped"
        "refuses a certificate whose issuer the checkout does not pin|refused|signed|HOOKHELPER_RELEASE=1 $issued HOOKHELPER_SIGN_ISSUERS=$work/other-issuers.txt $stamped"
        "refuses the checkout's own pins, which name no issuer yet|refused|signed|HOOKHELPER_RELEASE=1 HOOKHELPER_SIGN_PFX=$work/issued.pfx HOOKHELPER_SIGN_CA=$work/ca.pem $stamped"
        "refuses a key the helper's build does not accept|refused|signed|HOOKHELPER_RELEASE=1 $issued HOOKHELPER_PUBLISHER_KEYS=$work/other-keys.txt $stamped"
        "signs with a certificate issued under the CA named and a time stamp|signed_and_stamped|signed|HOOKHELPER_RELEASE=1 $issued $stamped"
    )
    for row in "${cases[@]}"; do
        IFS='|' read -r what outcome wanted settings <<<"$row"
        cp "$helper" "$folder/hookhelper_x64.exe"
        # shellcheck disable=SC2086  # settings: VARIABLE=VALUE words
        check "release mode $what ($outcome)" "$outcome" "$folder" "$helper" "$wanted" $settings
    done
    cp "$helper" "$folder/hookhelper_x64.exe"
    out=$(sign_folder "$folder" signed HOOKHELPER_SIGN_TIMESTAMP_URL=)
    check "without release mode, signing without a time stamp says when the signatures stop verifying" \
        grep -q "NOT TIME-STAMPED.*stop verifying when the certificate expires ($(openssl x509 -noout -enddate -in "$work/cert.pem" | cut -d= -f2))" <<<"$out"
    out=$(sign_folder "$folder" unsigned)
    check "without release mode, --unsigned says the programs are not signed" grep -q "NOT SIGNED" <<<"$out"
}

softhsm_module=/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so

# A software token of its own (SoftHSM) holding the test certificate's key;
# sets the signing variables for it (the PKCS#12 ones left out).
make_token() {
    local pin
    pin=$(openssl rand -hex 4)
    rm -rf "$work/token" && mkdir -p "$work/token/objects" &&
        printf '%s\n' "directories.tokendir = $work/token/objects" "objectstore.backend = file" >"$work/token/softhsm2.conf" &&
        export SOFTHSM2_CONF="$work/token/softhsm2.conf" &&
        softhsm2-util --init-token --free --label hookhelper-test --pin "$pin" --so-pin "$(openssl rand -hex 4)" >/dev/null &&
        openssl pkcs8 -topk8 -nocrypt -in "$work/key.pem" -out "$work/token/key.p8" &&
        softhsm2-util --import "$work/token/key.p8" --token hookhelper-test --label signer --id 01 --pin "$pin" >/dev/null &&
        rm "$work/token/key.p8" &&
        token_settings=(HOOKHELPER_SIGN_PFX= HOOKHELPER_SIGN_PKCS11_MODULE="$softhsm_module"
            HOOKHELPER_SIGN_KEY="pkcs11:token=hookhelper-test;object=signer;type=private"
            HOOKHELPER_SIGN_CERT="$work/cert.pem" HOOKHELPER_SIGN_PASSWORD="$pin")
}

# Signing from the token, through the same functions.
check_token_signing() {
    local exe=$1 original="$work/original.exe" name token_settings=()
    name=$(basename "$exe")
    if [ ! -f "$softhsm_module" ] || ! command -v softhsm2-util >/dev/null; then
        echo "skip  $name: signing from a PKCS#11 token (SoftHSM is not installed; scripts/provision.sh installs it)"
        return 0
    fi
    check "$name: a software token is made with the test signer's key" make_token || return 0
    check "$name: signs from the PKCS#11 token and verifies" sign_copy "$original" "$work/token.exe" "${token_settings[@]}"
    check "$name: the token's signature verified by osslsigncode, SHA-256, by the test signer" \
        verified_by_osslsigncode "$work/token.exe"
    check "$name: a wrong PIN signs nothing" \
        fails sign_copy "$original" "$work/wrong-pin.exe" "${token_settings[@]}" HOOKHELPER_SIGN_PASSWORD=wrong
    check "$name: left as it was after the wrong PIN" cmp "$work/wrong-pin.exe" "$original"
}

# ./dev package in CHECKOUT, refused in release mode (a self-signed
# certificate, no CA named), after a package of an earlier run was there.
refused_package_leaves_no_zip() {
    local package="$checkout/build/package"
    mkdir -p "$package" && touch "$package/hookhelper-earlier-win64.zip" &&
        ! (cd "$checkout" && env HOOKHELPER_RELEASE=1 HOOKHELPER_SIGN_TIMESTAMP_URL="$timestamp_url" ./dev package) &&
        [ -z "$(find "$package" -name '*.zip' 2>/dev/null)" ]
}

unset HOOKHELPER_SIGN_CA HOOKHELPER_SIGN_TIMESTAMP_URL HOOKHELPER_SIGN_TSA_CA HOOKHELPER_RELEASE HOOKHELPER_SIGN_PKCS11_MODULE \
    HOOKHELPER_SIGN_KEY HOOKHELPER_SIGN_CERT HOOKHELPER_SIGN_PKCS11_ENGINE HOOKHELPER_SIGN_ISSUERS HOOKHELPER_PUBLISHER_KEYS
if ! python3 -m zipfile -e "$zip" "$work/package" || ! cp -r "$work/package" "$work/original-package" ||
    ! make_certificate || ! make_issued_certificates; then
    echo "FAIL  could not unpack $zip or make the test certificate" >&2
    exit 1
fi
[ "$(find "$work/package" -name '*.exe' | wc -l)" -eq 2 ] || { echo "FAIL  expected two programs in $zip"; exit 1; }
if ! start_authority; then echo "FAIL  could not start the throwaway time-stamp authority" >&2; exit 1; fi
echo "time-stamp authority: $timestamp_url"
for exe in "$work"/package/*/*.exe; do
    check_signing "$exe"
    check_time_stamps "$exe"
    check_token_signing "$exe"
done
check_release_mode
if [ -n "$checkout" ]; then
    check "release mode: a refused ./dev package leaves no zip behind" refused_package_leaves_no_zip
fi
if [ $failures -ne 0 ]; then echo "signing test: $failures check(s) failed"; exit 1; fi
echo "signing test: passed"

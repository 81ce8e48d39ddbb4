# shellcheck shell=bash
# Authenticode signing with osslsigncode. Sourced by release/package.sh and by
# the signing test. The key, the certificate and the rules come from the environment:
#   HOOKHELPER_SIGN_PFX            PKCS#12 file with the key and its certificate, or
#   HOOKHELPER_SIGN_PKCS11_MODULE  the PKCS#11 module of a hardware token that holds
#                                  the key (the token's vendor's library), with
#   HOOKHELPER_SIGN_KEY            the key on the token, a PKCS#11 URI
#                                  ("pkcs11:token=...;object=...;type=private")
#   HOOKHELPER_SIGN_CERT           the signing certificate (PEM), then the
#                                  certificates that complete its chain
#   HOOKHELPER_SIGN_PKCS11_ENGINE  optional: OpenSSL's PKCS#11 engine
#                                  (default: osslsigncode's own choice)
#   HOOKHELPER_SIGN_PASSWORD       the PKCS#12 file's password or the token's PIN
#   HOOKHELPER_SIGN_CA             the CA certificates to verify against; optional
#                                  (default: those that came with the certificate) but
#                                  in release mode, where the signing certificate
#                                  must chain to them
#   HOOKHELPER_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; without one a
#                                  signature stops verifying when the certificate expires
#   HOOKHELPER_SIGN_TSA_CA         optional: the certificates to verify the time
#                                  stamp against (default: the system's CA bundle)
#   HOOKHELPER_RELEASE=1           release mode: a package is signed by a certificate
#                                  issued by a pinned issuer under HOOKHELPER_SIGN_CA,
#                                  with a key the helper's build accepts, and
#                                  time-stamped, or not made
# Release mode's pins are files of the checkout, reviewed with the code:
#   release/issuers.txt            SHA-256 fingerprints of the CA certificates
#                                  that may issue the signing certificate
#   release/publisher-keys.txt     the publisher keys the helper is built to accept
#                                  (its hook library must be signed with one of them)
# HOOKHELPER_SIGN_ISSUERS and HOOKHELPER_PUBLISHER_KEYS name other files for
# the signing test; a release leaves them unset.

system_ca_bundle=/etc/ssl/certs/ca-certificates.crt
signing_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

signing_uses_token() { [ -n "${HOOKHELPER_SIGN_PKCS11_MODULE:-}" ]; }
signing_configured() { [ -n "${HOOKHELPER_SIGN_PFX:-}" ] || signing_uses_token; }
signing_source() { if signing_uses_token; then echo "${HOOKHELPER_SIGN_KEY:-}"; else echo "$HOOKHELPER_SIGN_PFX"; fi; }

# signing_certificates LEAF CHAIN: the signing certificate into LEAF and the
# certificates that came with it into CHAIN (possibly empty), read from the
# PKCS#12 file or, for a token, from HOOKHELPER_SIGN_CERT.
signing_certificates() {
    local leaf=$1 chain=$2
    if signing_uses_token; then
        [ -f "${HOOKHELPER_SIGN_CERT:-}" ] || return 1
        awk -v leaf="$leaf" -v chain="$chain" '
            /BEGIN CERTIFICATE/ { n++ }
            n == 1 { print > leaf } n > 1 { print > chain }' "$HOOKHELPER_SIGN_CERT" && touch "$chain" && [ -s "$leaf" ]
        return
    fi
    # openssl reads the password from the environment, not from its command line.
    HOOKHELPER_SIGN_PASSWORD=${HOOKHELPER_SIGN_PASSWORD:-} openssl pkcs12 -in "$HOOKHELPER_SIGN_PFX" -nokeys \
        -clcerts -passin env:HOOKHELPER_SIGN_PASSWORD -out "$leaf" 2>/dev/null &&
        HOOKHELPER_SIGN_PASSWORD=${HOOKHELPER_SIGN_PASSWORD:-} openssl pkcs12 -in "$HOOKHELPER_SIGN_PFX" -nokeys \
            -cacerts -passin env:HOOKHELPER_SIGN_PASSWORD -out "$chain" 2>/dev/null
}

# The SHA-256 lines of a pin file (the first word of each line that is not a comment).
signing_pins() { sed -e 's/#.*//' "$1" | awk 'NF { print tolower($1) }'; }

# signing_pinned_issuers CA OUT: the certificates of the file CA whose SHA-256
# fingerprint the issuer pins list, into OUT; false when there are none.
signing_pinned_issuers() {
    local ca=$1 out=$2 pins=${HOOKHELPER_SIGN_ISSUERS:-$signing_root/release/issuers.txt} split fingerprint file
    split=$(mktemp -d)
    : >"$out"
    awk -v dir="$split" '/BEGIN CERTIFICATE/ { n++ } n { print > (dir "/" n ".pem") }' "$ca"
    for file in "$split"/*.pem; do
        [ -f "$file" ] || continue
        fingerprint=$(openssl x509 -in "$file" -noout -fingerprint -sha256 2>/dev/null | cut -d= -f2 | tr -d : | tr 'A-F' 'a-f')
        if [ -n "$fingerprint" ] && signing_pins "$pins" 2>/dev/null | grep -qx "$fingerprint"; then cat "$file" >>"$out"; fi
    done
    rm -rf "$split"
    [ -s "$out" ]
}

# In release mode the signing certificate must be meant for code signing and
# chain to a CA the caller names (HOOKHELPER_SIGN_CA) through an issuer the
# checkout pins (release/issuers.txt), and its key must be one the helper's
# build accepts (release/publisher-keys.txt): a self-signed certificate
# verifies only against itself, which no user's system trusts, and a helper
# signed with a key it does not accept refuses its own hook library.
signing_check_chain() {
    local leaf chain pinned key untrusted=() status=0
    local keys=${HOOKHELPER_PUBLISHER_KEYS:-$signing_root/release/publisher-keys.txt}
    if [ -z "${HOOKHELPER_SIGN_CA:-}" ] || [ ! -f "$HOOKHELPER_SIGN_CA" ]; then
        echo "release mode (HOOKHELPER_RELEASE=1): refusing to sign without HOOKHELPER_SIGN_CA, the CA" \
            "certificates the signing certificate must chain to (${HOOKHELPER_SIGN_CA:-not set})" >&2
        return 1
    fi
    leaf=$(mktemp) chain=$(mktemp) pinned=$(mktemp)
    if ! signing_certificates "$leaf" "$chain"; then
        echo "release mode: cannot read the certificates of $(signing_source) (wrong password? HOOKHELPER_SIGN_CERT?)" >&2
        status=1
    else
        # Intermediate certificates that came with it may complete the chain; trust comes only from the CA file.
        grep -q "BEGIN CERTIFICATE" "$chain" && untrusted=(-untrusted "$chain")
        key=$(openssl x509 -in "$leaf" -pubkey -noout 2>/dev/null | openssl pkey -pubin -outform DER 2>/dev/null | sha256sum | cut -c1-64)
        if ! openssl verify -x509_strict -CAfile "$HOOKHELPER_SIGN_CA" "${untrusted[@]}" "$leaf" >"$leaf.log" 2>&1; then
            echo "release mode: the signing certificate of $(signing_source) does not chain to $HOOKHELPER_SIGN_CA:" >&2
            sed 's/^/  /' "$leaf.log" >&2
            status=1
        elif ! openssl x509 -in "$leaf" -noout -ext extendedKeyUsage 2>/dev/null | grep -q "Code Signing"; then
            echo "release mode: the signing certificate of $(signing_source) is not for code signing" >&2
            status=1
        elif ! signing_pinned_issuers "$HOOKHELPER_SIGN_CA" "$pinned" ||
            ! openssl verify -x509_strict -partial_chain -CAfile "$pinned" "${untrusted[@]}" "$leaf" >"$leaf.log" 2>&1; then
            echo "release mode: the signing certificate of $(signing_source) is not issued under a CA that" \
                "${HOOKHELPER_SIGN_ISSUERS:-release/issuers.txt} pins" >&2
            status=1
        elif ! signing_pins "$keys" 2>/dev/null | grep -qx "$key"; then
            echo "release mode: the key of the signing certificate ($key) is not one the helper accepts" \
                "(${HOOKHELPER_PUBLISHER_KEYS:-release/publisher-keys.txt}); its hook library would be refused" >&2
            status=1
        fi
    fi
    rm -f "$leaf" "$leaf.log" "$chain" "$pinned"
    return $status
}

# signing_check_settings unsigned|signed: refuses, before anything is built,
# what release mode forbids: an unsigned package, a signature without a time
# stamp, or one by a certificate that does not chain to the CA named.
signing_check_settings() {
    local wanted=$1
    case ${HOOKHELPER_RELEASE:-0} in
        1) ;;
        0 | "") return 0 ;;
        *) echo "HOOKHELPER_RELEASE must be 1 (release mode) or 0, not '$HOOKHELPER_RELEASE'" >&2; return 1 ;;
    esac
    if [ "$wanted" = unsigned ] || ! signing_configured; then
        echo "release mode (HOOKHELPER_RELEASE=1): refusing to make an unsigned package;" \
            "set HOOKHELPER_SIGN_PFX and HOOKHELPER_SIGN_PASSWORD, or a token (HOOKHELPER_SIGN_PKCS11_MODULE)" >&2
        return 1
    fi
    if [ -z "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ]; then
        echo "release mode (HOOKHELPER_RELEASE=1): refusing to sign without a time stamp;" \
            "set HOOKHELPER_SIGN_TIMESTAMP_URL to an RFC 3161 time-stamp server" >&2
        return 1
    fi
    signing_check_chain
}

# The signing certificate's expiry as openssl prints it, or "unknown".
signing_certificate_expiry() {
    local leaf chain expiry
    leaf=$(mktemp) chain=$(mktemp)
    signing_certificates "$leaf" "$chain" && expiry=$(openssl x509 -in "$leaf" -noout -enddate 2>/dev/null)
    rm -f "$leaf" "$chain"
    echo "${expiry#notAfter=}" | grep . || echo unknown
}

# signing_warn_untimed: says plainly what a signature without a time stamp is worth.
signing_warn_untimed() {
    [ -z "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ] || return 0
    echo "NOT TIME-STAMPED: HOOKHELPER_SIGN_TIMESTAMP_URL is not set, so the signatures stop verifying" \
        "when the certificate expires ($(signing_certificate_expiry)); from then on Windows treats the" \
        "programs as unsigned. Set it to an RFC 3161 time-stamp server (HOOKHELPER_RELEASE=1 refuses to sign without one)."
}

# The key and certificate options of osslsigncode, for the file or the token.
signing_key_options() {
    if signing_uses_token; then
        signing_options=(-pkcs11module "$HOOKHELPER_SIGN_PKCS11_MODULE" -certs "${HOOKHELPER_SIGN_CERT:-}"
            -key "${HOOKHELPER_SIGN_KEY:-}")
        [ -z "${HOOKHELPER_SIGN_PKCS11_ENGINE:-}" ] || signing_options+=(-pkcs11engine "$HOOKHELPER_SIGN_PKCS11_ENGINE")
    else
        signing_options=(-pkcs12 "$HOOKHELPER_SIGN_PFX")
    fi
}

# sign_executable FILE: signs FILE in place (SHA-256, time-stamped when a
# server is given), then verifies it.
sign_executable() {
    local file=$1 timestamp=() signing_options=()
    if [ -n "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ]; then timestamp=(-ts "$HOOKHELPER_SIGN_TIMESTAMP_URL"); fi
    signing_key_options
    rm -f "$file.signed"
    # The password or PIN reaches osslsigncode through a pipe (-readpass),
    # never on a command line that every user of the machine can read.
    if ! osslsigncode sign "${signing_options[@]}" -readpass <(printf '%s' "${HOOKHELPER_SIGN_PASSWORD:-}") \
        -h sha256 -n hookhelper "${timestamp[@]}" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1; then
        cat "$file.sign.log" >&2
        echo "signing $file with $(signing_source) failed (wrong password or PIN, not a PKCS#12 file, no such key" \
            "on the token, or no answer from the time-stamp server ${HOOKHELPER_SIGN_TIMESTAMP_URL:-})" >&2
        rm -f "$file.signed" "$file.sign.log"
        return 1
    fi
    rm -f "$file.sign.log"
    mv "$file.signed" "$file"
    verify_signature "$file"
}

# The certificates a signature is verified against, written to FILE.
signing_trusted_certificates() {
    local file=$1
    if [ -n "${HOOKHELPER_SIGN_CA:-}" ]; then
        cp "$HOOKHELPER_SIGN_CA" "$file"
    elif signing_uses_token; then
        cp "${HOOKHELPER_SIGN_CERT:-}" "$file"
    else
        # openssl reads the password from the environment, not from its command line.
        HOOKHELPER_SIGN_PASSWORD=${HOOKHELPER_SIGN_PASSWORD:-} openssl pkcs12 -in "$HOOKHELPER_SIGN_PFX" \
            -nokeys -passin env:HOOKHELPER_SIGN_PASSWORD -out "$file" 2>/dev/null
    fi
}

# verify_signature FILE: the signature is intact and made with a trusted
# certificate; with a time-stamp server set, it also carries a time stamp
# that verifies against HOOKHELPER_SIGN_TSA_CA.
verify_signature() {
    local file=$1 trusted status=0 timestamp_ca=()
    trusted=$(mktemp)
    signing_trusted_certificates "$trusted" || status=$?
    if [ -n "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ]; then
        timestamp_ca=(-TSA-CAfile "${HOOKHELPER_SIGN_TSA_CA:-$system_ca_bundle}")
    fi
    if [ $status -eq 0 ]; then
        osslsigncode verify -CAfile "$trusted" "${timestamp_ca[@]}" -in "$file" >"$trusted.log" 2>&1 || status=$?
        # osslsigncode reports a time stamp it cannot verify and still exits 0:
        # it then checks the certificate at the present time, as if unstamped.
        if [ $status -eq 0 ] && [ ${#timestamp_ca[@]} -ne 0 ] &&
            ! grep -q "^Timestamp Server Signature verification: ok" "$trusted.log"; then
            echo "the time stamp of $file is missing or does not verify against ${timestamp_ca[1]}" >&2
            status=1
        fi
        [ $status -eq 0 ] || cat "$trusted.log" >&2
    fi
    rm -f "$trusted" "$trusted.log"
    if [ $status -ne 0 ]; then echo "the signature of $file does not verify" >&2; fi
    return $status
}

# sign_programs FOLDER unsigned|signed NAME...: signs FOLDER/NAME.exe when a
# certificate is given; says so plainly when the programs stay unsigned or
# their signatures are not time-stamped.
sign_programs() {
    local folder=$1 wanted=$2 name
    shift 2
    signing_check_settings "$wanted" || return 1
    if [ "$wanted" = unsigned ] || ! signing_configured; then
        echo "NOT SIGNED: the executables in the package carry no signature"
        echo "(to sign, set HOOKHELPER_SIGN_PFX and HOOKHELPER_SIGN_PASSWORD, or a token; see docs/release.md)"
        return 0
    fi
    echo "signing and verifying with $(signing_source)${HOOKHELPER_SIGN_TIMESTAMP_URL:+, time stamps from $HOOKHELPER_SIGN_TIMESTAMP_URL}"
    signing_warn_untimed
    for name in "$@"; do sign_executable "$folder/$name.exe" || return 1; done
}

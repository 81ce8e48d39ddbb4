# shellcheck shell=bash
# Authenticode signing with osslsigncode. Sourced by release/package.sh and by
# the signing test. The certificate and the rules come from the environment:
#   HOOKHELPER_SIGN_PFX            PKCS#12 file with the key and its certificate
#   HOOKHELPER_SIGN_PASSWORD       its password
#   HOOKHELPER_SIGN_CA             the CA certificates to verify against; optional
#                                  (default: those in the PKCS#12 file itself) but
#                                  in release mode, where the signing certificate
#                                  must chain to them
#   HOOKHELPER_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; without one a
#                                  signature stops verifying when the certificate expires
#   HOOKHELPER_SIGN_TSA_CA         optional: the certificates to verify the time
#                                  stamp against (default: the system's CA bundle)
#   HOOKHELPER_RELEASE=1           release mode: a package is signed by a certificate
#                                  issued under HOOKHELPER_SIGN_CA and time-stamped, or not made

system_ca_bundle=/etc/ssl/certs/ca-certificates.crt

# In release mode the signing certificate must chain to a CA the caller names
# (HOOKHELPER_SIGN_CA) and be meant for code signing: a self-signed certificate
# verifies only against itself, and no user's system trusts it.
signing_check_chain() {
    local leaf chain untrusted=() status=0
    if [ -z "${HOOKHELPER_SIGN_CA:-}" ] || [ ! -f "$HOOKHELPER_SIGN_CA" ]; then
        echo "release mode (HOOKHELPER_RELEASE=1): refusing to sign without HOOKHELPER_SIGN_CA, the CA" \
            "certificates the signing certificate must chain to (${HOOKHELPER_SIGN_CA:-not set})" >&2
        return 1
    fi
    leaf=$(mktemp) chain=$(mktemp)
    # openssl reads the password from the environment, not from its command line.
    if ! HOOKHELPER_SIGN_PASSWORD=${HOOKHELPER_SIGN_PASSWORD:-} openssl pkcs12 -in "$HOOKHELPER_SIGN_PFX" -nokeys \
        -clcerts -passin env:HOOKHELPER_SIGN_PASSWORD -out "$leaf" 2>/dev/null ||
        ! HOOKHELPER_SIGN_PASSWORD=${HOOKHELPER_SIGN_PASSWORD:-} openssl pkcs12 -in "$HOOKHELPER_SIGN_PFX" -nokeys \
            -cacerts -passin env:HOOKHELPER_SIGN_PASSWORD -out "$chain" 2>/dev/null; then
        echo "release mode: cannot read the certificates of $HOOKHELPER_SIGN_PFX (wrong password?)" >&2
        status=1
    else
        # Intermediate certificates in the PKCS#12 file may complete the chain; trust comes only from the CA file.
        grep -q "BEGIN CERTIFICATE" "$chain" && untrusted=(-untrusted "$chain")
        if ! openssl verify -x509_strict -CAfile "$HOOKHELPER_SIGN_CA" "${untrusted[@]}" "$leaf" >"$leaf.log" 2>&1; then
            echo "release mode: the signing certificate of $HOOKHELPER_SIGN_PFX does not chain to $HOOKHELPER_SIGN_CA:" >&2
            sed 's/^/  /' "$leaf.log" >&2
            status=1
        elif ! openssl x509 -in "$leaf" -noout -ext extendedKeyUsage 2>/dev/null | grep -q "Code Signing"; then
            echo "release mode: the signing certificate of $HOOKHELPER_SIGN_PFX is not for code signing" >&2
            status=1
        fi
    fi
    rm -f "$leaf" "$leaf.log" "$chain"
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
    if [ "$wanted" = unsigned ] || [ -z "${HOOKHELPER_SIGN_PFX:-}" ]; then
        echo "release mode (HOOKHELPER_RELEASE=1): refusing to make an unsigned package;" \
            "set HOOKHELPER_SIGN_PFX and HOOKHELPER_SIGN_PASSWORD" >&2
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
    local expiry
    expiry=$(HOOKHELPER_SIGN_PASSWORD=${HOOKHELPER_SIGN_PASSWORD:-} openssl pkcs12 -in "$HOOKHELPER_SIGN_PFX" \
        -nokeys -clcerts -passin env:HOOKHELPER_SIGN_PASSWORD 2>/dev/null | openssl x509 -noout -enddate 2>/dev/null)
    echo "${expiry#notAfter=}" | grep . || echo unknown
}

# signing_warn_untimed: says plainly what a signature without a time stamp is worth.
signing_warn_untimed() {
    [ -z "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ] || return 0
    echo "NOT TIME-STAMPED: HOOKHELPER_SIGN_TIMESTAMP_URL is not set, so the signatures stop verifying" \
        "when the certificate expires ($(signing_certificate_expiry)); from then on Windows treats the" \
        "programs as unsigned. Set it to an RFC 3161 time-stamp server (HOOKHELPER_RELEASE=1 refuses to sign without one)."
}

# sign_executable FILE: signs FILE in place (SHA-256, time-stamped when a
# server is given), then verifies it.
sign_executable() {
    local file=$1 timestamp=()
    if [ -n "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ]; then timestamp=(-ts "$HOOKHELPER_SIGN_TIMESTAMP_URL"); fi
    rm -f "$file.signed"
    # The password reaches osslsigncode through a pipe (-readpass), never on a
    # command line that every user of the machine can read.
    if ! osslsigncode sign -pkcs12 "$HOOKHELPER_SIGN_PFX" -readpass <(printf '%s' "${HOOKHELPER_SIGN_PASSWORD:-}") \
        -h sha256 -n hookhelper "${timestamp[@]}" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1; then
        cat "$file.sign.log" >&2
        echo "signing $file with $HOOKHELPER_SIGN_PFX failed (wrong password, not a PKCS#12 file," \
            "or no answer from the time-stamp server ${HOOKHELPER_SIGN_TIMESTAMP_URL:-})" >&2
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
    if [ "$wanted" = unsigned ] || [ -z "${HOOKHELPER_SIGN_PFX:-}" ]; then
        echo "NOT SIGNED: the executables in the package carry no signature"
        echo "(to sign, set HOOKHELPER_SIGN_PFX and HOOKHELPER_SIGN_PASSWORD; see docs/release.md)"
        return 0
    fi
    echo "signing and verifying with $HOOKHELPER_SIGN_PFX${HOOKHELPER_SIGN_TIMESTAMP_URL:+, time stamps from $HOOKHELPER_SIGN_TIMESTAMP_URL}"
    signing_warn_untimed
    for name in "$@"; do sign_executable "$folder/$name.exe" || return 1; done
}

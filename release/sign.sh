# shellcheck shell=bash
# Authenticode signing with osslsigncode. Sourced by release/package.sh and by
# the signing test. The certificate comes from the environment:
#   HOOKHELPER_SIGN_PFX            PKCS#12 file with the key and its certificate
#   HOOKHELPER_SIGN_PASSWORD       its password
#   HOOKHELPER_SIGN_CA             optional: the certificates to verify against
#                                  (default: those in the PKCS#12 file itself)
#   HOOKHELPER_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server

# sign_executable FILE: signs FILE in place (SHA-256), then verifies it.
sign_executable() {
    local file=$1 timestamp=()
    if [ -n "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ]; then timestamp=(-ts "$HOOKHELPER_SIGN_TIMESTAMP_URL"); fi
    rm -f "$file.signed"
    # The password reaches osslsigncode through a pipe (-readpass), never on a
    # command line that every user of the machine can read.
    if ! osslsigncode sign -pkcs12 "$HOOKHELPER_SIGN_PFX" -readpass <(printf '%s' "${HOOKHELPER_SIGN_PASSWORD:-}") \
        -h sha256 -n hookhelper "${timestamp[@]}" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1; then
        cat "$file.sign.log" >&2
        echo "signing $file with $HOOKHELPER_SIGN_PFX failed (wrong password, or not a PKCS#12 file?)" >&2
        rm -f "$file.signed" "$file.sign.log"
        return 1
    fi
    rm -f "$file.sign.log"
    mv "$file.signed" "$file"
    verify_signature "$file"
}

# verify_signature FILE: the signature is intact and made with a trusted certificate.
verify_signature() {
    local file=$1 trusted status=0 timestamp_ca=()
    trusted=$(mktemp)
    if [ -n "${HOOKHELPER_SIGN_CA:-}" ]; then
        cp "$HOOKHELPER_SIGN_CA" "$trusted"
    else
        # openssl reads the password from the environment, not from its command line.
        HOOKHELPER_SIGN_PASSWORD=${HOOKHELPER_SIGN_PASSWORD:-} openssl pkcs12 -in "$HOOKHELPER_SIGN_PFX" \
            -nokeys -passin env:HOOKHELPER_SIGN_PASSWORD -out "$trusted" 2>/dev/null || status=$?
    fi
    if [ -n "${HOOKHELPER_SIGN_TIMESTAMP_URL:-}" ]; then
        timestamp_ca=(-TSA-CAfile /etc/ssl/certs/ca-certificates.crt)
    fi
    if [ $status -eq 0 ]; then
        osslsigncode verify -CAfile "$trusted" "${timestamp_ca[@]}" -in "$file" >"$trusted.log" 2>&1 || status=$?
        [ $status -eq 0 ] || cat "$trusted.log" >&2
    fi
    rm -f "$trusted" "$trusted.log"
    if [ $status -ne 0 ]; then echo "the signature of $file does not verify" >&2; fi
    return $status
}

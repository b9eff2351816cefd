#!/usr/bin/env bash
# Signs a Windows program or installer with Authenticode (osslsigncode), then
# verifies the signature it made against the certificate chain in the key
# file.
#   packaging/windows/sign.sh --pkcs12 KEY.p12 --password-file FILE
#                             [--timestamp URL] IN OUT
# KEY.p12 holds the signing key, its certificate and the chain up to the
# certificate authority; FILE holds its password on the first line. The
# password never appears on a command line: osslsigncode and openssl read it
# from the file. --timestamp names an RFC 3161 time-stamping server, so that
# the signature outlives the certificate (it needs the network).
# IN and OUT may be the same file; OUT is replaced only by a verified file.
set -euo pipefail

pkcs12="" password_file="" timestamp=""
while [ $# -gt 2 ]; do
    case $1 in
        --pkcs12) pkcs12=$2; shift 2 ;;
        --password-file) password_file=$2; shift 2 ;;
        --timestamp) timestamp=$2; shift 2 ;;
        *) break ;;
    esac
done
if [ $# -ne 2 ] || [ -z "$pkcs12" ] || [ -z "$password_file" ]; then
    echo "usage: $0 --pkcs12 KEY.p12 --password-file FILE [--timestamp URL] IN OUT" >&2
    exit 2
fi
in=$1 out=$2
for file in "$pkcs12" "$password_file" "$in"; do
    [ -r "$file" ] || { echo "sign: cannot read $file" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
signed="$work/signed"
timestamping=()
[ -z "$timestamp" ] || timestamping=(-ts "$timestamp")

osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 \
    -n Tippomat "${timestamping[@]}" -in "$in" -out "$signed" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; echo "sign: signing $in failed" >&2; exit 1; }

# The chain to verify against: the certificates in the key file (older key
# files use ciphers OpenSSL 3 keeps in its legacy provider), and the
# system's certificate authorities for a chain that stops below its root.
read_certificates() {
    openssl pkcs12 "$@" -in "$pkcs12" -passin "file:$password_file" -nokeys -out "$work/chain.pem"
}
read_certificates 2>"$work/log" || read_certificates -legacy 2>>"$work/log" ||
    { cat "$work/log" >&2; echo "sign: cannot read the certificates of $pkcs12" >&2; exit 1; }
if [ -r /etc/ssl/certs/ca-certificates.crt ]; then
    cat /etc/ssl/certs/ca-certificates.crt >>"$work/chain.pem"
fi
if ! osslsigncode verify -CAfile "$work/chain.pem" -in "$signed" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "sign: the signature of $in does not verify" >&2
    exit 1
fi
mv "$signed" "$out"
echo "signed and verified: $out"

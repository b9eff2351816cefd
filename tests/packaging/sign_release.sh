#!/usr/bin/env bash
# A signed release, as the release manager makes one: a throw-away code
# signing certificate (and the authority that issued it) made here with
# openssl, its key in a PKCS#12 file with a random password in a file, and
# the windows preset configured with them into a build of its own. Its zip's
# exe and its MSI (and the exe inside the MSI) carry Authenticode signatures
# that osslsigncode verifies against that authority; the signature is all
# that differs from the unsigned exe; a changed byte breaks it; the password
# stands nowhere in the build's files; a wrong password stops the build.
#   tests/packaging/sign_release.sh build/windows
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages osslsigncode openssl msitools binutils-mingw-w64-x86-64 unzip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

log "a throw-away certificate authority and code signing certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout ca.key -out ca.pem \
    -subj "/CN=Tippomat Test Authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
    -subj "/CN=Tippomat Test Signer" 2>/dev/null
printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -days 2 -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -extfile signer.ext -out signer.pem 2>/dev/null
umask 077
openssl rand -hex 20 >password
password=$(cat password)
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
    -passout file:password -out release.p12
rm -f signer.key ca.key
check "a PKCS#12 file and its password file" test -s release.p12 -a -s password

# verify FILE: osslsigncode's verdict against the throw-away authority only.
verify() { osslsigncode verify -CAfile "$work/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
signer_of() { verify "$1"; grep -m1 -o 'Subject: .*CN *= *Tippomat Test Signer' "$work/verify.log"; }

log "the windows preset, configured with the key, into a build of its own"
signed=$work/build
cmake --preset windows -S "$ROOT" -B "$signed" -DTIPPOMAT_TESTS=OFF -DBUILD_TESTING=OFF \
    -DTIPPOMAT_SIGN_PKCS12="$work/release.p12" -DTIPPOMAT_SIGN_PASSWORD_FILE="$work/password" >configure.log 2>&1 ||
    { cat configure.log; fail "configure"; finish; }
check "the configure names the key" grep -q "signed with $work/release.p12" configure.log
if ! nice cmake --build "$signed" --target tippomat_release_zip tippomat_msi >build.log 2>&1; then
    tail -n 30 build.log
    fail "the signed build"
    finish
fi
grep 'signed and verified' build.log || true
zip=$signed/Tippomat-$TIPPOMAT_VERSION-win64.zip
msi=$signed/Tippomat-$TIPPOMAT_VERSION-win64.msi

log "the signatures"
unzip -q "$zip" tippomat.exe -d zipped
check "the zip's exe verifies, signed by the release key" signer_of zipped/tippomat.exe
cat verify.log
check "the MSI verifies, signed by the release key" signer_of "$msi"
msiextract -C extracted "$msi" >/dev/null
installed=$(find extracted -name tippomat.exe | head -n 1)
check "the MSI installs the same signed exe" cmp -s "$installed" zipped/tippomat.exe
check "the signed exe is still stripped" \
    bash -c "! x86_64-w64-mingw32-objdump -h zipped/tippomat.exe | grep -q ' \.debug'"
osslsigncode remove-signature -in zipped/tippomat.exe -out unsigned.exe >/dev/null
check "without its signature it is the build's exe" cmp -s unsigned.exe "$signed/tippomat.exe"
check "an unsigned exe does not verify" bash -c "! osslsigncode verify -CAfile '$work/ca.pem' -in '$signed/tippomat.exe' >/dev/null 2>&1"

log "a changed byte breaks the signature"
cp zipped/tippomat.exe changed.exe
offset=$(( $(stat -c %s changed.exe) / 2 ))
byte=$(od -An -tu1 -j "$offset" -N 1 changed.exe | tr -d ' ')
printf '%b' "\\x$(printf %02x $(( (byte + 1) % 256 )))" | dd of=changed.exe bs=1 seek="$offset" conv=notrunc status=none
check "the changed exe does not verify" bash -c "! osslsigncode verify -CAfile '$work/ca.pem' -in changed.exe >/dev/null 2>&1"

log "the password is read from its file, never written down"
check "the password is in none of the build's files" bash -c "! grep -rqF '$password' '$signed'"

log "a wrong password stops the build"
echo wrong >password
rm -f "$msi"
check "the build fails" bash -c "! cmake --build '$signed' --target tippomat_msi >wrong.log 2>&1"
check "it says why" grep -q "signing .* failed" wrong.log
check "and leaves no MSI" test ! -e "$msi"
finish

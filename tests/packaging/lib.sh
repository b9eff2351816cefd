# shellcheck shell=bash
# Sourced by the packaging tests: the check for installed packages, the
# version from the build, checks that count failures.
#   BUILD  the build folder (first argument); VERSION from its version.env
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/tests/support/installed.sh"
source "$ROOT/tests/support/checks.sh"

BUILD=$(cd "${1:?the build folder}" && pwd)
# shellcheck source=/dev/null
source "$BUILD/version.env"

deb_file() { echo "$BUILD/tippomat_${TIPPOMAT_VERSION}_amd64.deb"; }

# Unpacks the .deb into a fresh folder, removed at exit; prints the folder.
UNPACKED=
unpack_deb() {
    UNPACKED=$(mktemp -d)
    trap 'rm -rf "$UNPACKED"' EXIT
    dpkg-deb -x "$(deb_file)" "$UNPACKED"
}

# check_hardening DEB: the program and its key guard in the package are
# stripped and hardened as Debian's are (the fortified calls are checked at
# compile time: the programs happen to call none the compiler can check).
check_hardening() {
    local unpacked program
    unpacked=$(mktemp -d)
    dpkg-deb -x "$1" "$unpacked"
    for program in "$unpacked/usr/bin/tippomat" "$unpacked/usr/libexec/tippomat/tippomat-keyguard"; do
        echo "--- ${program#"$unpacked"}"
        check "stripped" bash -c "file '$program' | grep -q ', stripped'"
        check "a position-independent executable" \
            bash -c "readelf -h '$program' | grep -q 'DYN (Position-Independent Executable'"
        check "relocations read-only after start (RELRO)" bash -c "readelf -lW '$program' | grep -q GNU_RELRO"
        check "symbols bound at start (BIND_NOW)" bash -c "readelf -dW '$program' | grep -q BIND_NOW"
        check "stack protector" bash -c "readelf -sW --dyn-syms '$program' | grep -q __stack_chk_fail"
    done
    rm -rf "$unpacked"
}

# shellcheck shell=bash
# Sourced by the packaging tests: the project's package installer, the
# version from the build, checks that count failures.
#   BUILD  the build folder (first argument); VERSION from its version.env
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/script/lib/packages.sh"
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

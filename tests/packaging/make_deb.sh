#!/usr/bin/env bash
# Makes the .deb from the Linux build, as a user would: cpack -G DEB.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages dpkg-dev file binutils
cd "$BUILD"
rm -f tippomat_*.deb
cpack -G DEB
check "the package is named after the project version" test -s "$(deb_file)"
finish

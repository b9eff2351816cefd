#!/usr/bin/env bash
# The Debian package of the Linux build: cpack builds it into OUT_DIR, and it
# holds the program, its desktop entry and its icon.
#   deb_contents.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/tippomat_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tippomat ./usr/share/applications/tippomat.desktop ./usr/share/pixmaps/tippomat.png; do
    grep -q " $file\$" <<<"$contents" || { echo "FAIL: $deb lacks $file"; exit 1; }
done
echo "$deb: $(dpkg-deb -f "$deb" Package Version Depends | tr '\n' ' ')"

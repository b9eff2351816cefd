#!/usr/bin/env bash
# The desktop entry in the .deb: valid, with German and English keywords, and
# naming the application id that the icons and the metainfo use.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages desktop-file-utils
unpack_deb
entry=$UNPACKED/usr/share/applications/org.tippomat.tippomat.desktop

check "desktop-file-validate" desktop-file-validate "$entry"
check "English keywords" grep -q '^Keywords=.*keyboard' "$entry"
check "German keywords" grep -q '^Keywords\[de\]=.*Tastatur' "$entry"
check "the icon is the application id's" grep -qx 'Icon=org.tippomat.tippomat' "$entry"
check "it starts the installed program" bash -c \
    "grep -qx 'Exec=tippomat' '$entry' && test -x '$UNPACKED/usr/bin/tippomat'"
finish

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

# The key guard's: valid, out of the menus, naming the installed guard by
# the path KWin compares (its fake input goes to the program an entry names).
guard_entry=$UNPACKED/usr/share/applications/org.tippomat.tippomat.keyguard.desktop
check "the key guard's entry: desktop-file-validate" desktop-file-validate "$guard_entry"
check "not in the menus" grep -qx 'NoDisplay=true' "$guard_entry"
check "it asks KWin for its fake input" grep -qx 'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input' "$guard_entry"
check "it names the installed guard" bash -c \
    "grep -qx 'Exec=/usr/libexec/tippomat/tippomat-keyguard portal' '$guard_entry' &&
     test -x '$UNPACKED/usr/libexec/tippomat/tippomat-keyguard'"
finish

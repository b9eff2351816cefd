#!/usr/bin/env bash
# The .deb as a user installs it: apt-get install ./tippomat_*.deb (with
# its dependencies), then the installed /usr/bin/tippomat, not the build
# tree's, runs the send-cycle scenario end to end, and its key guard, from
# its installed place, lets the key up when it is killed. A screenshot of the
# installed program's window goes to $E2E_OUT/window.png; it is the picture
# the AppStream metadata shows (packaging/linux/screenshot.png). The package
# is removed again at the end, unless it was installed before.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
: "${E2E_BIN:?}" "${E2E_OUT:?}"
require_packages xvfb xdotool xclip x11-utils x11-xkb-utils imagemagick
require_root "apt-get install"
deb=$(deb_file)
out=$E2E_OUT
mkdir -p "$out"

was_installed=$(dpkg-query -W -f='${Status}' tippomat 2>/dev/null | grep -c "install ok installed" || true)
remove_package() {
    if [ "$was_installed" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tippomat >/dev/null 2>&1 || true
    fi
}
trap remove_package EXIT

echo "--- apt-get install $deb"
# apt-get takes a local package by a path, ./ or absolute.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb"
check "installed at version $TIPPOMAT_VERSION" \
    test "$(dpkg-query -W -f='${Version}' tippomat)" = "$TIPPOMAT_VERSION"
check "dpkg finds every installed file intact" dpkg --verify tippomat
check "/usr/bin/tippomat is the package's" bash -c "dpkg -S /usr/bin/tippomat | grep -q '^tippomat:'"

echo "--- the send cycle against /usr/bin/tippomat"
check "send cycle end to end" env TIPPOMAT=/usr/bin/tippomat E2E_OUT="$out/send_cycle" \
    bash "$ROOT/tests/qt/e2e_send_cycle.sh"

echo "--- the installed key guard: killed during a key, nothing left down"
check "the key guard from /usr/libexec/tippomat" env TIPPOMAT=/usr/bin/tippomat E2E_OUT="$out/key_guard" \
    DUMP_KEYMAP="$BUILD/tests/x11/dump_keymap" KEY_GUARD_SIGNALS=KILL bash "$ROOT/tests/x11/e2e_key_guard.sh"

echo "--- the installed window, for the AppStream screenshot"
check "window screenshot" env TIPPOMAT=/usr/bin/tippomat E2E_OUT="$out/window" \
    bash "$(dirname "${BASH_SOURCE[0]}")/window_screenshot.sh"
cp "$out/window/window.png" "$out/window.png" 2>/dev/null || true
check "the metainfo's screenshot has the window's size" test \
    "$(identify -format %wx%h "$out/window.png")" = \
    "$(identify -format %wx%h "$ROOT/packaging/linux/screenshot.png")"

echo "--- apt-get purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tippomat >/dev/null
check "removed: no program left" test ! -e /usr/bin/tippomat -a ! -e /usr/libexec/tippomat
check "removed: no desktop entry, metainfo or icon left" bash -c \
    "! ls /usr/share/applications/org.tippomat.tippomat.desktop /usr/share/metainfo/org.tippomat.tippomat.metainfo.xml \
          /usr/share/icons/hicolor/*/apps/org.tippomat.tippomat.* 2>/dev/null | grep -q ."
# Put it back as found.
if [ "$was_installed" -ne 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
fi
trap - EXIT
finish

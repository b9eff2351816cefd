#!/usr/bin/env bash
# A Wayland session without XWayland whose compositor offers neither a
# virtual keyboard nor the RemoteDesktop portal (headless mutter on a bus
# without a portal): Tippomat opens its window on the compositor itself, and
# the Start that finds no way to type says so in the window, in a message
# box a screen reader reads, and stops. Driven with the keyboard alone
# (mutter's own remote-desktop input); read through AT-SPI.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
DESKTOPS_DIR=$(cd "$PORTAL_DIR/../desktops" && pwd)
start_desktop
unset DISPLAY AT_SPI_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_OUT/at-spi-bus.log" 2>&1 &
AT_SPI_PID=$!
/usr/bin/python3 "$DESKTOPS_DIR/desktop_user.py" gnome --height 600 --log "$E2E_OUT/user.log" \
    >"$E2E_OUT/user.out" 2>&1 &
USER_PID=$!
trap 'kill "$USER_PID" "$AT_SPI_PID" 2>/dev/null || true; portal_cleanup' EXIT
wait_for 20 bus_has org.tippomat.TestUser || { echo "the desktop user did not start" >&2; exit 1; }

# user METHOD ARGS...: asks the desktop user (see desktop_user.py).
user() {
    dbus-send --session --print-reply --reply-timeout=60000 --dest=org.tippomat.TestUser \
        /org/tippomat/TestUser "org.tippomat.TestUser.$1" "${@:2}"
}
names() { user Names string:Tippomat; }
shows() { names | grep -qF "$1"; }
# A headless mutter's seat gains its keyboard with the first key of a remote
# session, and tells only windows that come afterwards: a Shift (which types
# nothing) before Tippomat starts.
user Keys string:shift >/dev/null
sleep 0.5

env WAYLAND_DISPLAY="$WL_DISPLAY" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$TIPPOMAT" \
    >"$E2E_OUT/tippomat.log" 2>&1 &
APP_PID=$!
check "the window opens on the compositor itself" wait_for 30 shows '"push button: Start"'
check "... with no X display to be had" test -z "${DISPLAY:-}"

log "keyboard alone: key a, then Start"
user Keys "string:space a" >/dev/null
check "the key is A" wait_for 5 shows '"label: A"'
user Keys "string:Tab Tab space" >/dev/null
check "a message comes" wait_for 10 shows "Tippomat kann keine Tasten tippen"
names >"$E2E_OUT/names.txt"
check "it says why: no X display and no way in on this compositor" \
    grep -q "unter Wayland ohne X11-Anzeige (XWayland).*weder eine virtuelle Tastatur noch das RemoteDesktop-Portal" "$E2E_OUT/names.txt"
check "... and what to do" grep -q "Bitte XWayland einschalten und Tippomat neu starten" "$E2E_OUT/names.txt"
check "the button reads Start" grep -q '"push button: Start"' "$E2E_OUT/names.txt"
user Keys "string:Return" >/dev/null
check "the message closes with Return" wait_for 5 eval '! shows "Tippomat kann keine Tasten tippen"'
check "Tippomat still runs" kill -0 "$APP_PID"
finish

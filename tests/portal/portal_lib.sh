# shellcheck shell=bash
# Sourced by the portal scripts: a desktop whose keys go through the
# RemoteDesktop portal, as on GNOME.
#
# - a private D-Bus session bus;
# - headless mutter on it (a Wayland compositor, no X11), with a native
#   Wayland key receiver focused in it;
# - the portal stand-in (portal_stand_in.py) on the same bus, passing the keys
#   on to mutter's own remote desktop interface;
# - Tippomat's window on a private Xvfb display (the keys it types take the
#   portal, whatever display the window is on), driven with xdotool.
#
# Environment (set by CTest): TIPPOMAT, E2E_BIN (the helpers of the Qt tests),
# E2E_OUT, WAYLAND_RECEIVER (the native Wayland key receiver of the tests).
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
: "${WAYLAND_RECEIVER:?}"
PORTAL_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

DBUS_PID=
MUTTER_PID=
WL_RECEIVER_PID=
STAND_IN_PID=
KEYS=$E2E_OUT/wayland-keys.txt
PORTAL_LOG=$E2E_OUT/portal.log

portal_cleanup() {
    cleanup
    local pid
    for pid in "$STAND_IN_PID" "$WL_RECEIVER_PID" "$MUTTER_PID" "$DBUS_PID"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -z "${PORTAL_RUNTIME_DIR:-}" ] || rm -rf "$PORTAL_RUNTIME_DIR"
}
trap portal_cleanup EXIT

bus_has() {  # bus_has NAME: the name has an owner on the session bus
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

start_desktop() {
    PORTAL_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$PORTAL_RUNTIME_DIR"
    export XDG_RUNTIME_DIR=$PORTAL_RUNTIME_DIR
    local bus
    bus=$(dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/../support/isolated-session-bus.conf" --fork --nopidfile --print-address=1 --print-pid=1 2>"$E2E_OUT/dbus.err")
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
    export DBUS_SESSION_BUS_ADDRESS
    DBUS_PID=$(sed -n 2p <<<"$bus")

    WL_DISPLAY=tippomat-portal-$$
    mutter --headless --wayland --no-x11 --virtual-monitor 800x600 \
        --wayland-display="$WL_DISPLAY" >"$E2E_OUT/mutter.log" 2>&1 &
    MUTTER_PID=$!
    wait_for 20 test -S "$XDG_RUNTIME_DIR/$WL_DISPLAY" || { echo "mutter did not start" >&2; return 1; }
    wait_for 20 bus_has org.gnome.Mutter.RemoteDesktop ||
        { echo "mutter offers no remote desktop" >&2; return 1; }
}

# start_wayland_receiver [--frames]: the receiver, alone in mutter and so
# focused; returns once it has the keyboard focus.
start_wayland_receiver() {
    : >"$KEYS"
    WAYLAND_DISPLAY=$WL_DISPLAY "$WAYLAND_RECEIVER" "$@" >>"$KEYS" 2>"$E2E_OUT/receiver.err" &
    WL_RECEIVER_PID=$!
    wait_for 20 grep -q '^focus in' "$KEYS" ||
        { echo "the Wayland receiver got no keyboard focus" >&2; return 1; }
}

# start_stand_in [--refuse]
start_stand_in() {
    : >"$PORTAL_LOG"
    /usr/bin/python3 "$PORTAL_DIR/portal_stand_in.py" --log "$PORTAL_LOG" "$@" \
        >"$E2E_OUT/stand-in.out" 2>"$E2E_OUT/stand-in.err" &
    STAND_IN_PID=$!
    wait_for 20 bus_has org.freedesktop.portal.Desktop || { echo "the stand-in did not start" >&2; return 1; }
}

# The desktop ends every remote session (as a user stopping the sharing).
desktop_closes_sessions() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        org.tippomat.PortalStandIn.Control.CloseSessions >/dev/null
}

# Tippomat on the Xvfb display, told of the Wayland session: mutter offers
# no virtual keyboard, so the first Start takes the portal.
start_portal_app() {
    start_app WAYLAND_DISPLAY="$WL_DISPLAY" XDG_SESSION_TYPE=wayland
}

# The portal calls the stand-in saw of one kind.
portal_calls() { awk -v m="$1" '$2 == m' "$PORTAL_LOG"; }

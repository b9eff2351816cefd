#!/usr/bin/env bash
# The window through AT-SPI, as a screen reader (Orca) reads it, and a run
# with the keyboard alone (e2e_accessibility.py): on a private session bus
# with its own accessibility bus, the window on Xvfb, every input event the
# server takes watched through RECORD.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

BUS_PID=
WATCH_PID=
stop_session() {
    [ -z "$WATCH_PID" ] || kill "$WATCH_PID" 2>/dev/null || true
    cleanup
    # The accessibility bus and its registry die with the session bus.
    [ -z "$BUS_PID" ] || kill "$BUS_PID" 2>/dev/null || true
}
trap stop_session EXIT

# Nothing is activated from the machine's service files on this bus.
bus=$(dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/../support/isolated-session-bus.conf" \
    --fork --nopidfile --print-address=1 --print-pid=1)
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS
BUS_PID=$(sed -n 2p <<<"$bus")
unset AT_SPI_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_OUT/at-spi-bus.log" 2>&1 &

start_xvfb +extension RECORD
start_receiver
"$E2E_BIN/input_watch" >"$E2E_OUT/input.txt" 2>"$E2E_OUT/input_watch.err" &
WATCH_PID=$!
wait_ready "$E2E_OUT/input.txt" >/dev/null || true
check "the input watch runs" grep -q '^ready' "$E2E_OUT/input.txt"

start_app QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
focus_app
screenshot window
check "AT-SPI and keyboard alone" /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/e2e_accessibility.py" \
    "$APP_PID" "$APP_WID" "$KEYS" "$RECEIVER_WID" "$E2E_OUT/input.txt" "$E2E_OUT"
finish

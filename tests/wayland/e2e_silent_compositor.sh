#!/usr/bin/env bash
# A Wayland compositor that hangs at the first Start: one that takes the
# connection and never answers, and one whose queue of connections is full.
# The Start waits three seconds at most; then the cycle stops with the caption
# "Start" and a message saying the compositor does not answer, the window
# takes input again, and the next Start tries again. (Tippomat's window on
# Xvfb; WAYLAND_DISPLAY names the stand-in, tests/wayland/silent_compositor.)
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
: "${WAYLAND_BIN:?}"
start_xvfb
SILENT_PID=
stop_silent() {
    [ -n "$SILENT_PID" ] || return 0
    kill "$SILENT_PID" 2>/dev/null || true
    wait "$SILENT_PID" 2>/dev/null || true
    SILENT_PID=
}
trap 'stop_silent; cleanup' EXIT

# start_then_message: clicks Start and waits up to 10 s for a message box;
# prints the milliseconds from the click to the box.
start_then_message() {
    local clicked
    clicked=$(click_stamped Command2)
    wait_message_box 10 >/dev/null || return 1
    echo $((($(now_ns) - clicked) / 1000000))
}

# The bound, three seconds, and what a busy machine adds to it.
LIMIT_MS=4500

for mode in accept full; do
    log "a compositor that does not answer ($mode)"
    "$WAYLAND_BIN/silent_compositor" "$XDG_RUNTIME_DIR/wayland-silent-$mode" "$mode" \
        >"$E2E_OUT/silent-$mode.log" 2>&1 &
    SILENT_PID=$!
    wait_for 5 grep -q listening "$E2E_OUT/silent-$mode.log" || true
    start_app WAYLAND_DISPLAY="wayland-silent-$mode" XDG_SESSION_TYPE=wayland \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
    choose_key a
    set_field Text1 0.3
    set_field Text2 0.3
    if took=$(start_then_message); then
        echo "the message came $took ms after the click"
        check "the message comes within the bound ($mode)" test "$took" -le "$LIMIT_MS"
        expect_message_box "silent-$mode" \
            "the message says the compositor does not answer ($mode)" "Wayland-Compositor antwortet nicht"
        check "the message is gone ($mode)" close_message_box
    else
        fail "no message within 10 s: the window hangs at the first Start ($mode)"
        screenshot "silent-$mode-hanging"
        stop_app
        stop_silent
        continue
    fi
    # The window takes input: a bound typed in reads back.
    set_field Text1 0.5
    check "the window takes input afterwards ($mode)" test "$(read_field Text1)" = 0.5
    log "the next Start tries again ($mode)"
    if took=$(start_then_message); then
        check "the second message comes within the bound ($mode)" test "$took" -le "$LIMIT_MS"
        expect_message_box "silent-$mode-again" "it says the same ($mode)" "antwortet nicht"
        close_message_box
    else
        fail "the second Start gave no message ($mode)"
    fi
    stop_app
    stop_silent
done
finish

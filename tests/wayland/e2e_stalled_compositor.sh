#!/usr/bin/env bash
# The compositor stops reading (stopped with SIGSTOP) while Tippomat types:
# - every 50 ms: the socket fills; the cycle stops then with the caption
#   "Start" and a message, and a Start while the compositor still
#   sleeps says it does not answer, within seconds; once it wakes, the next
#   Start types again;
# - every 0.1 s: "Stopp" during the stall, then Tippomat ends.
# Each time, once the compositor wakes, no key of Tippomat's reaches the
# window: what was still waiting is dropped, never sent late. Tippomat's
# window runs on an X server of its own (Xvfb), so that it answers while the
# compositor sleeps; its keys go to sway's virtual keyboard.
#
# The compositor is stopped between two keys, by the receiving window as
# soon as it read a key's release: the compositor waits for work then. Stopped
# after it learned that Tippomat's socket had something to read, it would read
# that socket once when it wakes (a buffer of 4 KiB, about a hundred keys)
# before it sees that the other end has closed.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

start_sway us
start_receiver --stop "$SWAY_PID"
xvfb_for_app
SLEEPING=
wake_sway() {
    [ -z "$SLEEPING" ] || kill -CONT "$SWAY_PID" 2>/dev/null || true
    SLEEPING=
}
trap 'wake_sway; cleanup' EXIT

# stop_sway_between_keys: SIGSTOP to the compositor, sent by the receiving
# window as soon as it read the next key's release.
stop_sway_between_keys() {
    local from
    from=$(record_lines)
    SLEEPING=1
    kill -USR1 "$RECEIVER_PID"
    for _ in $(seq 1 300); do
        awk -v from="$from" 'NR >= from && $1 == "stopped" {found = 1} END {exit !found}' "$KEYS" && return 0
        sleep 0.01
    done
    fail "the compositor was not stopped between two keys"
}

end_app() {
    "$E2E_BIN/e2e_helper" close "$APP_WID"
    check "Tippomat has ended" wait_for 5 app_ended
    stop_pid "$APP_PID"
    APP_PID=
}

# wake_and_check WHAT: the compositor wakes; a key of the user's keyboard (z
# on us) marks the moment its backlog was handled; no x of Tippomat's may
# come after the waking.
wake_and_check() {
    local woke marker
    woke=$(now_ns)  # nothing reaches the window while the compositor sleeps
    kill -CONT "$SWAY_PID"
    SLEEPING=
    marker=$(record_lines)
    # With Tippomat's keyboard gone the seat has none: the window gets its
    # keyboard anew when this one comes, and a key at once would find it not
    # there yet. Shift first, four times with a pause (20 ms) each, then z;
    # typed again if lost all the same.
    for _ in 1 2 3; do
        "$WAYLAND_BIN/layout_keyboard" us 42 42 42 42 44
        wait_keys "$marker" 1 2 && break
    done
    check "the user's key arrives after the compositor woke ($1)" wait_keys "$marker" 1 1
    sleep 0.3
    keys_from 1 | awk -v t="$woke" '$1 > t' >"$E2E_OUT/after-waking-$1.keys"
    check "no key of Tippomat's after the compositor woke ($1)" \
        test "$(grep -c ' x$' "$E2E_OUT/after-waking-$1.keys")" -eq 0
}

log "the compositor stops reading while a key goes every 50 ms"
start_app
choose_key x
set_field Text1 0.05
set_field Text2 0.05
from=$(record_lines)
click Command2
focus_receiver
check "keys arrive" wait_keys "$from" 5 3
stop_sway_between_keys
# The socket takes more than a hundred keys before it is full.
expect_message_box --within 30 socket-full \
    "the message says the compositor takes no keys" "nimmt keine Tasten mehr an"
close_message_box
log "Start while the compositor sleeps: it does not answer"
click Command2
# No message would mean the cycle was still running.
expect_message_box --within 6 not-answering \
    "Start gives the message that the compositor does not answer" "Wayland-Compositor antwortet nicht"
close_message_box
wake_and_check "socket full"
log "the compositor is back: Start types again"
set_field Text1 0.1
set_field Text2 0.1
from=$(record_lines)
click Command2
focus_receiver
check "keys arrive again" wait_keys "$from" 3 3
click Command2
check "no message" test -z "$(message_box_wid)"
end_app

log "Stopp while the compositor sleeps, then Tippomat ends"
start_app
choose_key x
set_field Text1 0.1
set_field Text2 0.1
from=$(record_lines)
click Command2
focus_receiver
check "keys arrive" wait_keys "$from" 3 3
stop_sway_between_keys
sleep 0.5  # keys of five waits go into the socket
click Command2
check "no message at Stopp" test -z "$(message_box_wid)"
end_app
wake_and_check "Stopp, then the end"
finish

#!/usr/bin/env bash
# The compositor goes away during a run: the cycle stops as for an unusable
# bound (caption "Start", no timer) and a German message says what happened
# and what to do. Tippomat's window runs on an X server of its own (Xvfb) here,
# so that it outlives the compositor; its keys go to sway's virtual keyboard.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
export XVFB_LOG_DIR=$E2E_OUT

start_sway us
start_receiver
XVFB_DISPLAYS=${XVFB_DISPLAYS:-$(seq 80 89)} start_xvfb
trap 'cleanup; stop_xvfb' EXIT
start_app

# No window manager on Xvfb: the X focus is set directly.
focus_app() { xdotool windowfocus --sync "$APP_WID"; }

choose_key x
set_field Text1 0.3
set_field Text2 0.3
from=$(record_lines)
click Command2
focus_receiver
check "the keys arrive in the Wayland window" wait_keys "$from" 2 3
check "they are x" all_keys_are x < <(keys_from "$from")

log "the compositor goes away"
stop_pid "$SWAY_PID"
SWAY_PID=
if box=$(wait_message_box); then
    import -window root "$E2E_OUT/compositor-lost.png"
    text=$(message_box_text "$box")
    echo "message: $text"
    check "the message says the connection broke" grep -q "Verbindung zum Wayland-Compositor ist abgebrochen" <<<"$text"
    xdotool key Return
else
    fail "no message when the compositor went away"
fi
sleep 0.3
check "one message only" test -z "$(message_box_wid)"

log "Start again: the caption was Start, and the path is still gone"
click Command2
if box=$(wait_message_box); then
    check "the message again" grep -q "Wayland-Compositor" <<<"$(message_box_text "$box")"
    xdotool key Return
else
    fail "Start after the loss gave no message (was the cycle still running?)"
fi
finish

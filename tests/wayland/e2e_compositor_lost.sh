#!/usr/bin/env bash
# The compositor goes away during a run: the cycle stops as for an unusable
# bound (caption "Start", no timer) and a German message says what happened
# and what to do. Tippomat's window runs on an X server of its own (Xvfb) here,
# so that it outlives the compositor; its keys go to sway's virtual keyboard.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

start_sway us
start_receiver
xvfb_for_app
start_app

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
expect_message_box compositor-lost \
    "the message says the connection broke" "Verbindung zum Wayland-Compositor ist abgebrochen"
close_message_box
sleep 0.3
check "one message only" test -z "$(message_box_wid)"

log "Start again: the caption was Start, and the path is still gone"
click Command2
# No message would mean the cycle was still running.
expect_message_box compositor-lost-again "the message again" "Wayland-Compositor"
close_message_box
finish

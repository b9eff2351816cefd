#!/usr/bin/env bash
# The desktop ends the remote session during a run (the user stopped the
# sharing): a message says so, the caption is "Start", no more keys. The next
# Start asks the desktop anew and types again. The same when the portal
# service itself goes away.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
start_desktop
start_stand_in
start_wayland_receiver
start_xvfb
start_portal_app

set_field Text1 0.3
set_field Text2 0.3
choose_key b
start_pixels=$(button_pixels)
from=$(record_lines)
click Command2
check "keys arrive" wait_keys "$from" 2 5

log "the desktop ends the session"
desktop_closes_sessions
closed=$(record_lines)
expect_message_box closed \
    "it says the desktop ended the remote control" "vom Desktop beendet" \
    "it says what to do" 'erneut auf „Start“ klicken'
sleep 1.2
check "no key after the end" test "$(keys_from "$closed" | wc -l)" -eq 0
close_message_box
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"
sleep 0.8
check "still no key" test "$(keys_from "$closed" | wc -l)" -eq 0

log "Start again: a new session"
from=$(record_lines)
click Command2
check "keys arrive again" wait_keys "$from" 2 5
check "they are b" all_keys_are b < <(keys_from "$from")
grep -v Notify "$PORTAL_LOG"
check "a second session was asked for" test "$(portal_calls CreateSession | wc -l)" -eq 2

log "the portal itself goes away during the run"
kill "$STAND_IN_PID"
wait "$STAND_IN_PID" 2>/dev/null || true
STAND_IN_PID=
gone=$(record_lines)
expect_message_box portal-gone "it says the desktop ended the remote control" "vom Desktop beendet"
close_message_box
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"
sleep 0.8
check "no key after the portal went" test "$(keys_from "$gone" | wc -l)" -eq 0
finish

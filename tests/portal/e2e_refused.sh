#!/usr/bin/env bash
# The user refuses the desktop's request: a message says so, the caption is
# "Start" again and nothing is typed. The next Start asks again.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
start_desktop
start_stand_in --refuse
start_wayland_receiver
start_xvfb
start_portal_app

set_field Text1 0.3
set_field Text2 0.3
choose_key a
start_pixels=$(button_pixels)
from=$(record_lines)
click Command2
expect_message_box refused \
    "it says the remote control was not allowed" "nicht erlaubt" \
    "it says what to do" 'erneut auf „Start“ klicken'
sleep 1
check "no key while the message shows" test "$(keys_from "$from" | wc -l)" -eq 0
check "the message box is gone" close_message_box
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"
sleep 1
check "still no key" test "$(keys_from "$from" | wc -l)" -eq 0

log "Start again: the desktop is asked again"
click Command2
expect_message_box refused-again "it says so again" "nicht erlaubt"
close_message_box
check "the button reads Start" test "$(button_pixels)" = "$start_pixels"
cat "$PORTAL_LOG"
check "two questions to the user" test "$(portal_calls Start | wc -l)" -eq 2
check "no key sent to the portal" test "$(portal_calls NotifyKeyboardKeysym | wc -l)" -eq 0
check "no key in the Wayland window" test "$(keys_from "$from" | wc -l)" -eq 0
finish

#!/usr/bin/env bash
# The portal answers a key with an error during a run: the session is closed
# (the desktop stops showing remote control as active), a message says what
# happened (not that the desktop ended it), the caption is "Start", no more
# keys. The next Start asks the desktop anew and types again.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
start_desktop
start_stand_in --fail-key 5  # the third key's press
start_wayland_receiver
start_xvfb
start_portal_app

set_field Text1 0.3
set_field Text2 0.3
choose_key k
start_pixels=$(button_pixels)
from=$(record_lines)
click Command2
expect_message_box key-refused \
    "it says the desktop refused a key, with the desktop's words" \
    "Der Desktop hat eine Taste von Tippomat abgewiesen (Meldung des Desktops: The device is gone)" \
    "it says what to do" 'erneut auf „Start“ klicken'
check "not that the desktop ended it" test "${BOX_TEXT/vom Desktop beendet/}" = "$BOX_TEXT"
check "the session is closed" test "$(portal_calls session-close | wc -l)" -eq 1
refused=$(record_lines)
sleep 1
check "no key after the refusal" test "$(keys_from "$refused" | wc -l)" -eq 0
check "two keys came before it" test "$(keys_from "$from" | wc -l)" -eq 2
close_message_box
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"

log "Start again: a new session"
from=$(record_lines)
click Command2
check "keys arrive again" wait_keys "$from" 2 5
check "they are k" all_keys_are k < <(keys_from "$from")
click Command2
grep -v Notify "$PORTAL_LOG"
check "a second session was asked for" test "$(portal_calls CreateSession | wc -l)" -eq 2
finish

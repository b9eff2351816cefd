#!/usr/bin/env bash
# A character the layout has no key for (a Latin q on ru) while every spare
# keycode carries a symbol already: Start gives a message box that names the
# character and the cause, the button reads "Start" again, no key arrives,
# and the keymap is as it was.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
setxkbmap us
start_receiver
start_app

choose_key q
set_field Text1 0.1
set_field Text2 0.1
start_pixels=$(button_pixels)
setxkbmap ru
# Every keycode without a symbol gets one that types nothing.
xmodmap -pke | awk 'NF == 3 && $1 == "keycode" {print "keycode", $2, "= VoidSymbol"}' >"$E2E_OUT/fill.xmodmap"
log "$(wc -l <"$E2E_OUT/fill.xmodmap") spare keycodes filled"
xmodmap "$E2E_OUT/fill.xmodmap"
check "no keycode is free" test "$(xmodmap -pke | awk 'NF == 3' | wc -l)" -eq 0
xmodmap -pke >"$E2E_OUT/keymap-before.txt"

from=$(record_lines)
click Command2
wait_message_box >/dev/null || true
# Before xdotool types into the box: on ru it borrows a keycode for Ctrl+C.
xmodmap -pke >"$E2E_OUT/keymap-after.txt"
expect_message_box message-no-spare-keycode \
    "it names the character" '„q“ nicht tippen' \
    "it names the cause" "kein Tastencode frei" \
    "it says Tippomat stopped" "Tippomat ist angehalten" \
    "it says what to do, then Start" 'Tastencode freigeben (zum Beispiel mit xmodmap) und dann erneut auf „Start“ klicken'
close_message_box
focus_receiver
sleep 0.5  # five waits of the bounds: a running cycle would have typed
check "no key arrived" test "$(keys_from "$from" | wc -l)" -eq 0
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"
check "the keymap is as it was" cmp -s "$E2E_OUT/keymap-before.txt" "$E2E_OUT/keymap-after.txt"
finish

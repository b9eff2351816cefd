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

# The start button's pixels with the focus and the pointer elsewhere.
button_pixels() {
    click Text2
    pointer_to 5 5
    settled_pixels Command2
}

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
box=$(wait_message_box) || box=
# Before xdotool types into the box: on ru it borrows a keycode for Ctrl+C.
xmodmap -pke >"$E2E_OUT/keymap-after.txt"
check "a message box appears" test -n "$box"
if [ -n "$box" ]; then
    screenshot message-no-spare-keycode
    text=$(message_box_text "$box")
    echo "message: $text"
    check "it names the character" grep -q "„q“ nicht tippen" <<<"$text"
    check "it names the cause" grep -q "kein freier Tastencode" <<<"$text"
    check "it says nothing is typed" grep -q "es wird nichts getippt" <<<"$text"
    xdotool windowfocus --sync "$box"
    press Return
fi
focus_receiver
sleep 0.5  # five waits of the bounds: a running cycle would have typed
check "no key arrived" test "$(keys_from "$from" | wc -l)" -eq 0
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"
check "the keymap is as it was" cmp -s "$E2E_OUT/keymap-before.txt" "$E2E_OUT/keymap-after.txt"
finish

#!/usr/bin/env bash
# F6 stops the cycle from any window: pressed in the receiving window it
# stops the cycle there and never reaches it; while stopped it is an ordinary
# key of the focused window again; in Tippomat's own window it stops once;
# after a stop by an unusable bound, and once the window is closed, it is
# free. While it is held the start button's tooltip says so. With another
# program holding F6 first, the cycle runs as before and the tooltip says
# that F6 is not available.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
start_receiver
start_app

GRABBER_PID=
GRABBED=$E2E_OUT/grabber.txt
stop_grabber() {
    if [ -n "$GRABBER_PID" ]; then
        kill "$GRABBER_PID" 2>/dev/null || true
        wait "$GRABBER_PID" 2>/dev/null || true
        GRABBER_PID=
    fi
}
trap 'stop_grabber; cleanup' EXIT

# The start button's pixels with the focus and the pointer elsewhere.
button_pixels() {
    focus_receiver
    pointer_to 5 300
    settled_pixels Command2
}

# F6 presses the receiver got from line FROM on.
f6_presses() { key_presses_from "$1" | awk '$2 == "ffc3"' | wc -l; }
# Keys typed into the receiver after the moment T (ns).
keys_after() { keys_from "$1" | awk -v t="$2" '$1 > t' | wc -l; }

# The tooltip with the focus elsewhere, as when a user reaches for the
# button while the keys go to another window.
hover_start_button() {
    focus_receiver
    hover_control Command2
}

choose_key x
set_field Text1 0.2
set_field Text2 0.2
start_pixels=$(button_pixels)

log "F6 in the receiving window stops the cycle there"
from=$(record_lines)
focus_app
click Command2
check "the button reads Stopp" test "$(button_pixels)" != "$start_pixels"
check "keys arrive" wait_keys "$from" 3 5
press F6
stopped=$(now_ns)
sleep 0.8
check "no key after F6" test "$(keys_after "$from" "$stopped")" -eq 0
check "F6 did not reach the receiver" test "$(f6_presses "$from")" -eq 0
check "the button reads Start" test "$(button_pixels)" = "$start_pixels"

log "stopped: F6 is the receiver's ordinary key"
from=$(record_lines)
press F6 F6
sleep 0.3
check "both F6 reach the receiver" test "$(f6_presses "$from")" -eq 2
sleep 0.5
check "and start nothing" test "$(keys_from "$from" | wc -l)" -eq 0

log "while running the tooltip names F6"
from=$(record_lines)
focus_app
click Command2
hover_start_button
tip=$(tooltip_wid)
check "a tooltip shows on the start button" test -n "$tip"
[ -z "$tip" ] || held_tip_width=$(xdotool getwindowgeometry --shell "$tip" | sed -n 's/^WIDTH=//p')
screenshot tooltip-while-running
pointer_to 5 300
focus_receiver
press F6
sleep 0.3
check "F6 stopped the run" test "$(button_pixels)" = "$start_pixels"
hover_start_button
check "stopped, the button has no tooltip" test -z "$(tooltip_wid)"
screenshot no-tooltip-stopped

log "with Caps Lock and Num Lock on, F6 still stops"
press Caps_Lock Num_Lock
mods=$("$E2E_BIN/e2e_helper" mods)
echo "modifiers: $mods"
focus_app
click Command2
from=$(record_lines)
focus_receiver
check "keys arrive" wait_keys "$from" 1 3
press F6
stopped=$(now_ns)
sleep 0.6
check "no key after F6" test "$(keys_after "$from" "$stopped")" -eq 0
check "F6 did not reach the receiver" test "$(f6_presses "$from")" -eq 0
press Caps_Lock Num_Lock
check "both locks off again" grep -q "locked 0 " <<<"$("$E2E_BIN/e2e_helper" mods)"
check "the button reads Start" test "$(button_pixels)" = "$start_pixels"

log "F6 in Tippomat's own window stops once"
focus_app
click Command2
sleep 0.1
click Text1  # the focus in a field of Tippomat's
press F6
stopped=$(now_ns)
check "the button reads Start" test "$(button_pixels)" = "$start_pixels"
from=$(record_lines)
sleep 0.8  # a second stop would have started it again: keys would come
check "no key after F6" test "$(keys_after "$from" "$stopped")" -eq 0

log "after a stop by an unusable bound, F6 is free"
focus_app
click Command2
paste_field Text2 9999999999  # at once: the next wait cannot be drawn
focus_receiver
expect_message_box message-bound "it names the second field" 'Feld nach „bis“'
from=$(record_lines)
focus_receiver
press F6
sleep 0.3
check "F6 reaches the receiver while the message shows" test "$(f6_presses "$from")" -eq 1
close_message_box
set_field Text2 0.2

log "closing the window during a run gives F6 back"
focus_app
click Command2
"$E2E_BIN/e2e_helper" close "$APP_WID"
check "Tippomat has ended" wait_for 5 app_ended
from=$(record_lines)
focus_receiver
press F6
sleep 0.3
check "F6 reaches the receiver" test "$(f6_presses "$from")" -eq 1
stop_app

log "another program holds F6: the cycle runs and the tooltip says F6 is not available"
: >"$GRABBED"
"$E2E_BIN/e2e_helper" grab-f6 >"$GRABBED" 2>&1 &
GRABBER_PID=$!
for i in $(seq 1 50); do grep -q grabbed "$GRABBED" && break; sleep 0.1; done
start_app
choose_key x
set_field Text1 0.2
set_field Text2 0.2
from=$(record_lines)
focus_app
click Command2
focus_receiver
check "keys arrive" wait_keys "$from" 2 5
press F6
pressed=$(now_ns)
sleep 0.6
check "the other program got F6" grep -q '^f6 ' "$GRABBED"
check "the cycle goes on" test "$(keys_after "$from" "$pressed")" -ge 2
hover_start_button
tip=$(tooltip_wid)
check "a tooltip shows on the start button" test -n "$tip"
# „Stopp – F6 ist hier nicht verfügbar: Ein anderes Programm belegt die
# Taste“ is the longer text.
[ -z "$tip" ] || check "it is not the one that promises F6" \
    test "$(xdotool getwindowgeometry --shell "$tip" | sed -n 's/^WIDTH=//p')" -gt "${held_tip_width:-0}"
screenshot held-elsewhere-running
focus_app
click Command2
check "the click stops it" test "$(button_pixels)" = "$start_pixels"
stop_grabber
finish

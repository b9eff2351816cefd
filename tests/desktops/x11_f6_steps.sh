# shellcheck shell=bash
# Sourced by gnome_x11_f6.sh once Tippomat (key b, short bounds) and the X11
# receiver are up, on a desktop without global shortcuts for every window
# (GNOME 43): the portal's keys reach an X11 window on XWayland; F6 stops the
# cycle where an X11 window has the focus, and is a Wayland window's own key
# where that one has it. Needs after_start (what the desktop asks at Start)
# and press_f6 (F6 on the desktop's keyboard) of the caller.
from=$(record_lines "$X11_KEYS")
click Command2
# A click the desktop lost leaves "Start" on the button: the user clicks again.
if ! wait_for 3 caption_is Stopp; then
    log "the button still reads Start: the user clicks again"
    click Command2
fi
after_start
check "the cycle runs: the button reads Stopp" caption_is Stopp
check "the X11 window gets the focus" focus_x11_receiver
check "keys arrive in the X11 window" wait_keys "$from" 3 10 "$X11_KEYS"
check "they are b" all_keys_are b < <(keys_from "$from" "$X11_KEYS")
settled_screenshot x11-window

log "F6 with the X11 window focused"
press_f6
check "the cycle stops: the button reads Start" wait_for 5 caption_is Start
sleep 0.4  # a key already on its way
stopped=$(record_lines "$X11_KEYS")
sleep 1.5
check "no key after F6" test "$(keys_from "$stopped" "$X11_KEYS" | wc -l)" -eq 0

log "F6 with a Wayland window focused"
click Command2
focus_receiver
from=$(record_lines)
check "keys arrive in the Wayland window" wait_keys "$from" 2 10
press_f6
f6_in_receiver() { awk -v from="$from" 'NR >= from && $1 == "key" && $3 == "-"' "$KEYS" | grep -q .; }
check "F6 went to the Wayland window" wait_for 5 f6_in_receiver
n=$(keys_from "$from" | wc -l)
check "the cycle goes on" wait_keys "$from" $((n + 2)) 5
check "the button still reads Stopp" caption_is Stopp
click Command2

#!/usr/bin/env bash
# Real KDE Plasma: the portal's keys reach an X11 window on XWayland as well
# as Wayland ones. F6, typed on a keyboard that goes through KWin, stops the
# cycle where an X11 window has the focus (the grab is XWayland's); with a
# Wayland window focused F6 is that window's key and the cycle goes on.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_kde
start_receiver
start_app
set_field Text1 0.3
set_field Text2 0.3
choose_key b
start_x11_receiver 40 40
start_kde_keyboard

from=$(record_lines "$X11_KEYS")
click Command2
check "the X11 window gets the focus" focus_x11_receiver
check "keys arrive in the X11 window" wait_keys "$from" 3 10 "$X11_KEYS"
check "they are b" all_keys_are b < <(keys_from "$from" "$X11_KEYS")
screenshot x11-window

log "F6 with the X11 window focused"
kde_key ffc3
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
kde_key ffc3
f6_in_receiver() { awk -v from="$from" 'NR >= from && $1 == "key" && $3 == "-"' "$KEYS" | grep -q .; }
check "F6 went to the Wayland window" wait_for 5 f6_in_receiver
n=$(keys_from "$from" | wc -l)
check "the cycle goes on" wait_keys "$from" $((n + 2)) 5
check "the button still reads Stopp" caption_is Stopp
click Command2
finish

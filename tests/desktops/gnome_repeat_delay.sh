#!/usr/bin/env bash
# Real GNOME with the user's keys repeating after 25 ms (GNOME's keyboard
# settings: delay 25 ms, interval 25 ms), shorter than Tippomat's usual hold
# of 40 ms: at 0.2 s waits each press types one character in the receiving
# Wayland window, none repeated. The portal cannot tell the repeat delay;
# XWayland, where Tippomat's window is, has it from the desktop. One hold-up
# of the machine (a key's release reaching the window late) is set aside.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app gnome
set_field Text1 0.2
set_field Text2 0.2
choose_key x
# Set once the user has typed in Tippomat's window: XWayland has the seat's
# keyboard by then.
tagged gsettings set org.gnome.desktop.peripherals.keyboard delay 25
tagged gsettings set org.gnome.desktop.peripherals.keyboard repeat-interval 25
xwayland_delay() { xset q | awk '/auto repeat delay/ {print $4}'; }
# shellcheck disable=SC2016 # expanded by eval at each try
check "XWayland has the desktop's repeat delay" wait_for 10 eval '[ "$(xwayland_delay)" = 25 ]'
echo "XWayland's repeat delay: $(xwayland_delay) ms"

from=$(record_lines)
click Command2
check "the desktop asks, the user shares" answer_gnome_dialog share
focus_receiver
check "keys arrive" wait_keys "$from" 2 20
counted=$(record_lines)
sleep 3
click Command2
sleep 0.5
# Each press from line COUNTED on, and how long the receiver saw it down.
awk -v from="$counted" 'NR >= from && $1 == "key" && $4 != "repeat" {down[$3] = $2; n++}
    NR >= from && $1 == "up" && ($3 in down) {printf "%.1f\n", ($2 - down[$3]) / 1e6; delete down[$3]}' \
    "$KEYS" >"$E2E_OUT/seen-down.txt"
presses=$(wc -l <"$E2E_OUT/seen-down.txt")
repeats=$(awk -v from="$counted" 'NR >= from && $1 == "key" && $4 == "repeat"' "$KEYS" | wc -l)
seen_late=$(awk '$1 >= 25' "$E2E_OUT/seen-down.txt" | wc -l)
echo "$presses presses, $repeats repeated characters, $seen_late seen down 25 ms or longer"
check "keys went out ($presses presses in 3 s)" test "$presses" -ge 10
check "no repeated character, one hold-up aside ($repeats)" \
    test "$repeats" -eq 0 -o "$seen_late" -le 1 -a "$repeats" -le 3
check "every character is x" all_keys_are x < <(keys_from "$counted")
finish

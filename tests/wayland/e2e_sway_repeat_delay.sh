#!/usr/bin/env bash
# sway set to repeat a held key after 25 ms (repeat_delay 25, repeat_rate
# 40), shorter than Tippomat's usual hold of 40 ms: at 0.2 s waits each
# press types one character in the receiving Wayland window, none repeated,
# the hold kept under half the delay the compositor tells. One hold-up of
# the machine is set aside: a key that Tippomat let up in time but whose
# release reached the receiver late (it repeats the key meanwhile), or one
# that Tippomat let up late. Tippomat's
# window runs on an X server of its own, so that the receiver keeps the
# compositor's focus.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

start_sway us "input type:keyboard repeat_delay 25" "input type:keyboard repeat_rate 40"
start_receiver
xvfb_for_app
start_app
choose_key x
set_field Text1 0.2
set_field Text2 0.2
from=$(record_lines)
click Command2
check "keys arrive" wait_keys "$from" 3 5
sleep 3
click Command2
sleep 0.3
holds_from "$from" >"$E2E_OUT/holds.keys"
presses=$(wc -l <"$E2E_OUT/holds.keys")
repeats=$(awk -v from="$from" 'NR >= from && $1 == "key" && $4 == "repeat"' "$KEYS" | wc -l)
# Down 25 ms or longer by Tippomat's time of the key's events, and as the
# receiver saw it.
late=$(awk '$5 != "-" && $5 >= 25' "$E2E_OUT/holds.keys" | wc -l)
seen_late=$(awk '$2 != "-" && $2 - $1 >= 25e6' "$E2E_OUT/holds.keys" | wc -l)
echo "$presses presses, $repeats repeated characters; down $(awk '{print $5}' "$E2E_OUT/holds.keys" | sort -g | awk '{v[NR] = $1} END {print v[1] " to " v[NR] " ms, median " v[int((NR + 1) / 2)]}')"
check "keys went out ($presses presses)" test "$presses" -ge 10
check "each key up before the delay of 25 ms, one hold-up aside ($late held longer)" test "$late" -le 1
check "no repeated character, one hold-up aside ($repeats; $seen_late keys seen down 25 ms or longer)" \
    test "$repeats" -eq 0 -o "$seen_late" -le 1 -a "$repeats" -le 3
check "every character is x" test "$(awk '$3 != "x"' "$E2E_OUT/holds.keys" | wc -l)" -eq 0
finish

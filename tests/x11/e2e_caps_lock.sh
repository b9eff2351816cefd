#!/usr/bin/env bash
# The user's own Caps Lock while Tippomat types with Caps Lock on (k at 80 ms
# waits, each key down for 40 ms, Caps Lock off for the key's hold): the
# user presses Caps Lock twenty times, each at a random moment of a run and
# held for a random while (a tap to 120 ms, on a connection of the user's
# own, as a remote desktop or an on-screen keyboard types); once the run is
# stopped, Caps Lock is each time the other way round than before the press,
# and every character arrived as k (one K aside: a press of the user's that
# turns Caps Lock on reaches Tippomat a moment after the server took it;
# a key of Tippomat's within that moment is typed on it).
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
setxkbmap us
start_receiver
start_app
choose_key k
set_field Text1 0.08
set_field Text2 0.08

# stopped: once "Stopp" has been taken, no key for 0.3 s (three waits).
stopped() {
    local lines
    for _ in $(seq 1 20); do
        lines=$(wc -l <"$KEYS")
        sleep 0.3
        [ "$(wc -l <"$KEYS")" -eq "$lines" ] && return 0
    done
    return 1
}

caps_lock() {  # caps_lock: on or off, as the server has it
    local locked
    locked=$("$E2E_BIN/e2e_helper" mods | awk '{print $6}')
    if (((16#$locked & 2) != 0)); then echo on; else echo off; fi
}

xdotool key Caps_Lock
check "Caps Lock is on" test "$(caps_lock)" = on
RANDOM=11  # the same moments each run
from=$(record_lines)
undone=0
for press in $(seq 1 20); do
    before=$(caps_lock)
    click Command2
    focus_receiver
    sleep "0.$((100 + RANDOM % 300))"  # keys going out
    xdotool keydown Caps_Lock sleep "0.$(printf '%03d' $((RANDOM % 121)))" keyup Caps_Lock
    if [ "$before" = on ]; then expected=off; else expected=on; fi
    sleep 0.2
    click Command2
    stopped
    now=$(caps_lock)
    echo "press $press: Caps Lock $before, then $now (the user's press turned it $expected)"
    [ "$now" = "$expected" ] || undone=$((undone + 1))
done
check "Caps Lock as the user left it after each of 20 presses ($undone undone)" test "$undone" -eq 0
keys_from "$from" >"$E2E_OUT/typed.txt"
echo "$(wc -l <"$E2E_OUT/typed.txt") characters typed"
capitals=$(awk '$2 == "K"' "$E2E_OUT/typed.txt" | wc -l)
check "every character was k, one aside ($capitals K)" \
    test "$(awk '$2 != "k" && $2 != "K"' "$E2E_OUT/typed.txt" | wc -l)" -eq 0 -a "$capitals" -le 1
check "no key is down" test -z "$("$E2E_BIN/e2e_helper" down)"
screenshot after-caps-lock
finish

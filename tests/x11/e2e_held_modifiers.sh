#!/usr/bin/env bash
# The user's own Shift and Ctrl, pressed and let go hundreds of times on a
# connection of their own (as a remote desktop or an on-screen keyboard
# types) while Tippomat types every 2 ms: each character arrives as itself,
# without the user's modifiers, and no key is left down afterwards.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
setxkbmap us
start_receiver
start_app
choose_key k
set_field Text1 0.002
set_field Text2 0.002

# The user's modifier presses for xdotool, ROUNDS rounds in varied order
# with pauses of 0 to 3 ms (the same each run).
pause() { printf 'sleep 0.%04d ' $((RANDOM % 30)); }
user_modifiers() {
    RANDOM=7
    local i
    for ((i = 0; i < $1; i++)); do
        case $((RANDOM % 4)) in
            0) printf 'keydown --delay 0 shift '; pause; printf 'keyup --delay 0 shift ' ;;
            1) printf 'keydown --delay 0 ctrl '; pause; printf 'keyup --delay 0 ctrl ' ;;
            2) printf 'keydown --delay 0 shift keydown --delay 0 ctrl '; pause; printf 'keyup --delay 0 shift '; pause; printf 'keyup --delay 0 ctrl ' ;;
            3) printf 'keydown --delay 0 ctrl '; pause; printf 'keydown --delay 0 shift '; pause; printf 'keyup --delay 0 ctrl keyup --delay 0 shift ' ;;
        esac
        pause
    done
}

from=$(record_lines)
click Command2
focus_receiver
check "keys arrive" wait_keys "$from" 20 5
# shellcheck disable=SC2046 # one word per xdotool command
xdotool $(user_modifiers 300)
during=$(keys_from "$from" | wc -l)
click Command2
sleep 0.2
log "$during keys while the modifiers went up and down"
check "the cycle ran throughout" test "$during" -ge 200
down=$("$E2E_BIN/e2e_helper" down)
check "no key is down afterwards (down: ${down:-none})" test -z "$down"
check "every key typed k" all_keys_are k < <(keys_from "$from")
# The state's low byte holds the modifiers (above it the pointer buttons:
# the click on "Stopp").
with_modifier() { awk '{s = "00" $4; if (substr(s, length(s) - 1) != "00") print}'; }
check "no key arrived with a modifier" test -z "$(keys_from "$from" | with_modifier | head -n 3)"
screenshot after-modifiers
finish

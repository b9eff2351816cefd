#!/usr/bin/env bash
# A user whose keys repeat sooner than Tippomat's usual hold of 40 ms
# (xset r rate 25 40: a key held 25 ms types again): at 0.2 s waits each
# press still types one character, the hold kept under half the delay, as
# the X server tells it at Start. A hold-up of the machine that keeps one key
# down past the delay is set aside.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
HELPER_PID=
trap '[ -z "$HELPER_PID" ] || kill "$HELPER_PID" 2>/dev/null || true; cleanup' EXIT
start_xvfb
setxkbmap us
start_receiver
start_app
choose_key x
set_field Text1 0.2
set_field Text2 0.2
key=$(xmodmap -pke | awk '$4 == "x" && !k {k = $2} END {print k}')

xset r rate 25 40
raw=$E2E_OUT/raw.txt
"$E2E_BIN/e2e_helper" raw-keys "$key" >"$raw" &
HELPER_PID=$!
wait_for 3 grep -q ready "$raw" || true
from=$(record_lines)
click Command2
focus_receiver
sleep 3
# Right after a key went up, with F6: a click would take the focus, and the
# keys, to Tippomat's window. Let go at once: a held F6 repeats too.
"$E2E_BIN/e2e_helper" on-key "$key" up f6 >/dev/null
sleep 0.3
kill "$HELPER_PID"
wait "$HELPER_PID" 2>/dev/null || true
HELPER_PID=
keys_from "$from" >"$E2E_OUT/typed.txt"
# The presses from the first character on (those before went to Tippomat's
# own window, before the focus moved) and how long each was down.
first=$(awk 'NR == 1 {print $1}' "$E2E_OUT/typed.txt")
awk -v first="${first:-0}" '$1 == "press" {down = $2} $1 == "release" && down >= first - 5e6 {printf "%.1f\n", ($2 - down) / 1e6}' \
    "$raw" >"$E2E_OUT/holds.txt"
presses=$(wc -l <"$E2E_OUT/holds.txt")
typed=$(wc -l <"$E2E_OUT/typed.txt")
late=$(awk '$1 >= 25' "$E2E_OUT/holds.txt" | wc -l)
echo "$typed characters for $presses presses; holds $(sort -g "$E2E_OUT/holds.txt" | awk '{v[NR] = $1} END {print v[1] " to " v[NR] " ms, median " v[int((NR + 1) / 2)]}')"
check "keys went out ($presses presses in 3 s)" test "$presses" -ge 10
check "each key up before the delay of 25 ms, one hold-up aside ($late held longer)" test "$late" -le 1
check "one character per press, one hold-up aside ($typed for $presses)" \
    test "$typed" -ge "$presses" -a "$typed" -le $((presses + (late > 0 ? 1 : 0)))
check "every character is x" all_keys_are x <"$E2E_OUT/typed.txt"
check "no key is down" test -z "$("$E2E_BIN/e2e_helper" down)"
finish

#!/usr/bin/env bash
# A new key chosen while the cycle runs: the next send types it, and the
# rhythm goes on. Keys the cycle types into Tippomat's own window while the
# capture is armed pass the key preview like typed ones and are captured:
# the label shows the key again and a letter typed after that is not taken.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
start_receiver
start_app

choose_key b
label_b=$(settled_pixels Label1)
set_field Text1 0.5
set_field Text2 0.5
from=$(record_lines)
click Command2
focus_receiver
check "two b arrive" wait_keys "$from" 2 5

log "a new key, c, chosen during the run"
# Right after a key, so the choice is made well within the wait.
chosen=$(record_lines)
check "the next b arrives" wait_keys "$chosen" 1 3
choose_key c
focus_receiver
changed=$(now_ns)
check "four more keys arrive" wait_keys "$chosen" 5 5
keys_from "$chosen" | awk -v t="$changed" '$1 > t' >"$E2E_OUT/after-change.keys"
check "keys after the choice are c" all_keys_are c <"$E2E_OUT/after-change.keys"
check "at least three c" test "$(wc -l <"$E2E_OUT/after-change.keys")" -ge 3
keys_from "$from" | waits_ms >"$E2E_OUT/change.waits"
check "the rhythm of 500 ms goes on through the change" waits_near 500 <"$E2E_OUT/change.waits"

log "the capture armed with Tippomat focused: its own key is captured"
click Command2  # stopped
set_field Text1 1
set_field Text2 1
choose_key d
label_d=$(settled_pixels Label1)
check "the label changed with the key" test "$label_d" != "$label_b"
# Started with the focus left in Tippomat: the keys go to its own window,
# the first one 1 s after the click. Armed right after the start; a try
# that a stall of the shared machine made slower than the wait is stopped
# and made again (a broken capture fails every try).
for try in 1 2 3; do
    click Command2
    started=$(now_ns)
    click Command1
    label_prompt=$(settled_pixels Label1)
    elapsed_ms=$((($(now_ns) - started) / 1000000))
    if [ "$elapsed_ms" -lt 900 ] || [ "$try" -ge 3 ]; then
        break
    fi
    log "try $try took ${elapsed_ms} ms, longer than the wait: again"
    click Command2  # stopped
    choose_key d    # the label and the key as before the try
done
check "the label shows the prompt (${elapsed_ms} ms after the start)" test "$label_prompt" != "$label_d" -a "$elapsed_ms" -lt 950
screenshot armed-while-running
sleep 1.1  # the first d has arrived in Tippomat by now
check "the label shows 'D' again" test "$(settled_pixels Label1)" = "$label_d"
screenshot captured-own-key
type_text q  # the capture is disarmed now: q is not taken
from=$(record_lines)
focus_receiver
check "three keys arrive" wait_keys "$from" 3 4
check "they are still d" all_keys_are d < <(keys_from "$from")
click Command2
finish

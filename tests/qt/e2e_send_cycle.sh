#!/usr/bin/env bash
# The send cycle as a user runs it: no key before one is chosen; a key chosen,
# the bounds typed into the fields, Start, the focus moved to another window:
# the key arrives there, again and again, after waits within the bounds (or
# the fixed wait), and nothing after Stopp. Prints the measured waits' errors.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
start_receiver
start_app
screenshot window-at-start

log "before a key is chosen, Start cannot be clicked"
from=$(record_lines)
click Command2
focus_receiver
sleep 2.5  # the initial bounds 1 to 2 s would have typed a key by now
check "no key before one is chosen" test "$(keys_from "$from" | wc -l)" -eq 0

log "key a, bounds 0.2 to 0.4 s typed into the fields"
choose_key a
set_field Text1 0.2
set_field Text2 0.4
check "first bound reads 0.2" test "$(read_field Text1)" = 0.2
check "second bound reads 0.4" test "$(read_field Text2)" = 0.4
from=$(record_lines)
click Command2
focus_receiver
check "15 keys arrive" wait_keys "$from" 15 10
keys_from "$from" >"$E2E_OUT/random.keys"
check "every key is a" all_keys_are a <"$E2E_OUT/random.keys"
# Drawn from 201 to 399 ms (400 only when the generator gives exactly 0),
# give or take the scheduling noise of a busy machine (see waits_near).
waits_ms <"$E2E_OUT/random.keys" >"$E2E_OUT/random.waits"
check "waits drawn between the bounds" waits_within 175 425 <"$E2E_OUT/random.waits"
check "the waits vary" test "$(sort -u "$E2E_OUT/random.waits" | awk '{printf "%d\n", $1}' | sort -u | wc -l)" -ge 5

log "Stopp: nothing arrives for twice the longest wait"
click Command2
stopped=$(now_ns)
sleep 0.8
late=$(keys_from "$from" | awk -v t="$stopped" '$1 > t' | wc -l)
check "no key after Stopp" test "$late" -eq 0

log "key A (Shift), fixed wait 0.1 s"
choose_key A
set_field Text1 0.1
set_field Text2 0.1
from=$(record_lines)
click Command2
focus_receiver
check "41 keys arrive" wait_keys "$from" 41 10
click Command2
stopped=$(now_ns)
keys_from "$from" | sed -n '1,41p' >"$E2E_OUT/fixed100.keys"
check "every key is A" all_keys_are A <"$E2E_OUT/fixed100.keys"
waits_ms <"$E2E_OUT/fixed100.keys" >"$E2E_OUT/fixed100.waits"
check "every wait is 100 ms" waits_near 100 <"$E2E_OUT/fixed100.waits"
read -r n med max < <(error_stats 100 <"$E2E_OUT/fixed100.waits")
echo "TIMING fixed 100 ms: $n waits, median error $med ms, largest error $max ms" | tee "$E2E_OUT/timing.txt"
sleep 0.3
check "no key after Stopp" test "$(keys_from "$from" | awk -v t="$stopped" '$1 > t' | wc -l)" -eq 0

log "digit 7, fixed wait 0.75 s"
choose_key 7
set_field Text1 0.75
set_field Text2 0.75
from=$(record_lines)
click Command2
focus_receiver
check "7 keys arrive" wait_keys "$from" 7 10
click Command2
keys_from "$from" | sed -n '1,7p' >"$E2E_OUT/fixed750.keys"
check "every key is 7" all_keys_are 7 <"$E2E_OUT/fixed750.keys"
waits_ms <"$E2E_OUT/fixed750.keys" >"$E2E_OUT/fixed750.waits"
check "every wait is 750 ms" waits_near 750 <"$E2E_OUT/fixed750.waits"
read -r n med max < <(error_stats 750 <"$E2E_OUT/fixed750.waits")
echo "TIMING fixed 750 ms: $n waits, median error $med ms, largest error $max ms" | tee -a "$E2E_OUT/timing.txt"

screenshot window-after-run
finish

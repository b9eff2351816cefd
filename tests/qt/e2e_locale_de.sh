#!/usr/bin/env bash
# With a German locale the decimal separator is the comma: "0,2" is a bound
# of 0.2 s and stays, "0.2" is trimmed. The fields take long pasted texts
# (no limit of 32,767 characters) and trim pasted rubbish.
export LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
start_receiver
start_app

log "typed into the first field"
set_field Text1 "0,2"
check "0,2 stays" test "$(read_field Text1)" = "0,2"
set_field Text1 "0.2"
check "0.2 typed loses its point" test "$(read_field Text1)" = "02"
paste_field Text1 "0.2"
check "0.2 pasted keeps its leading number" test "$(read_field Text1)" = "0"
paste_field Text1 "1a2b"
check "1a2b pasted gives 1" test "$(read_field Text1)" = 1
long=$(printf '1,%039998d' 7)
paste_field Text1 "$long"
got=$(read_field Text1)
check "a pasted number of 40,000 characters stays whole" test "${#got}" -eq 40000 -a "$got" = "$long"

log "bounds 0,2 and 0,2: a key every 200 ms"
choose_key g
set_field Text1 "0,2"
set_field Text2 "0,2"
from=$(record_lines)
click Command2
focus_receiver
check "11 keys arrive" wait_keys "$from" 11 5
click Command2
keys_from "$from" | sed -n '1,11p' >"$E2E_OUT/de.keys"
check "every key is g" all_keys_are g <"$E2E_OUT/de.keys"
waits_ms <"$E2E_OUT/de.keys" >"$E2E_OUT/de.waits"
check "every wait is 200 ms" waits_near 200 <"$E2E_OUT/de.waits"
finish

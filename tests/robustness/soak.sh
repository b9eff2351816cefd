#!/usr/bin/env bash
# Soak: bounds 0.05 and 0.05 (a key every 50 ms, 20 a second) for
# SOAK_SECONDS (default 120). Every key sent arrives: the receiver's count
# matches the count the elapsed time calls for (the waits keep to a 50 ms
# grid, so a late key does not shift the count, a lost one does);
# Tippomat's resident memory stays flat after warm-up.
# Figures: $E2E_OUT/soak.txt, the memory series $E2E_OUT/rss.txt.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
SOAK_SECONDS=${SOAK_SECONDS:-120}
WARM_UP_SECONDS=20
RSS_TOLERANCE_KB=${RSS_TOLERANCE_KB:-1024}
start_xvfb
start_receiver
start_app
choose_key x
set_field Text1 0.05
set_field Text2 0.05
click Command2  # the focus is on the button: the first keys there change nothing
started=$(now_ns)
focus_receiver
from=$(record_lines)
: >"$E2E_OUT/rss.txt"
end=$((started + SOAK_SECONDS * 1000000000))
while [ "$(now_ns)" -lt "$end" ]; do
    kill -0 "$APP_PID" 2>/dev/null || break
    echo "$(( ($(now_ns) - started) / 1000000000 )) $(rss_kb)" >>"$E2E_OUT/rss.txt"
    sleep 5
done
check "Tippomat still runs" kill -0 "$APP_PID"
to=$(record_lines)
focus_app
click Command2
stopped=$(now_ns)


keys_from "$from" | head -n $((to - from)) >"$E2E_OUT/soak.keys"
received=$(wc -l <"$E2E_OUT/soak.keys")
read -r first last < <(awk 'NR == 1 {f = $1} {l = $1} END {print f, l}' "$E2E_OUT/soak.keys")
waits_ms <"$E2E_OUT/soak.keys" >"$E2E_OUT/soak.waits"
# Keys due in the span from the first received key to the last: one every
# 50 ms (each wait runs from the handling of the tick before).
due=$(awk -v f="$first" -v l="$last" 'BEGIN {printf "%d", (l - f) / 50e6 + 1.5}')
read -r n median maxerr < <(error_stats 50 <"$E2E_OUT/soak.waits")
longest=$(sort -g "$E2E_OUT/soak.waits" | tail -n 1)
rate=$(awk -v n="$received" -v f="$first" -v l="$last" 'BEGIN {printf "%.3f", (n - 1) / ((l - f) / 1e9)}')
{
    echo "soak: bounds 0.05 and 0.05 for ${SOAK_SECONDS} s"
    echo "keys received: $received over $(awk -v f="$first" -v l="$last" 'BEGIN {printf "%.3f", (l - f) / 1e9}') s; due in that span: $due"
    echo "keys due from Start to Stopp: $(( (stopped - started) / 50000000 )) (the first and last ones land in Tippomat's button)"
    echo "rate: $rate keys/s; waits: median |error| $median ms, max |error| $maxerr ms, longest $longest ms"
    awk -v w="$WARM_UP_SECONDS" '
        NR == 1 {s = $2}
        $1 >= w && !warm {warm = $2}
        $1 >= w && $2 > mx {mx = $2}
        {e = $2; n++}
        END {printf "VmRSS kB: start %d, after %d s warm-up %d, end %d, max after warm-up %d (%d samples)\n", s, w, warm, e, mx, n}' "$E2E_OUT/rss.txt"
} | tee "$E2E_OUT/soak.txt"
check "keys received equal keys due ($received, $due)" test "$received" -eq "$due"
read -r warm endkb maxkb < <(awk -v w="$WARM_UP_SECONDS" '
    $1 >= w && !warm {warm = $2}
    $1 >= w && $2 > mx {mx = $2}
    {e = $2}
    END {print warm, e, mx}' "$E2E_OUT/rss.txt")
check "resident memory flat after warm-up (end $endkb kB, max $maxkb kB, warm $warm kB, tolerance $RSS_TOLERANCE_KB kB)" \
    test $((maxkb - warm)) -le "$RSS_TOLERANCE_KB"
finish

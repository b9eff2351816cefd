#!/usr/bin/env bash
# Soak: bounds 0.05 and 0.05 (a key every 50 ms, 20 a second) for
# SOAK_SECONDS (default 120). No key goes missing: each wait counts from
# when the key before was due, so the keys keep to a 50 ms grid and a lost
# key leaves a hole in it. Only a hold-up of a whole period or more (the
# machine held the process up; the ticks it missed are dropped, never made
# up in a burst) starts a new grid; the soak holds Tippomat up once itself
# (SIGSTOP for 130 ms) to see that happen. Tippomat's resident memory stays
# flat after warm-up.
# Figures: $E2E_OUT/soak.txt, the memory series $E2E_OUT/rss.txt.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
SOAK_SECONDS=${SOAK_SECONDS:-120}
PERIOD_MS=50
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
held_up=
while [ "$(now_ns)" -lt "$end" ]; do
    kill -0 "$APP_PID" 2>/dev/null || break
    if [ -z "$held_up" ] && [ "$(now_ns)" -gt $((started + SOAK_SECONDS * 500000000)) ]; then
        kill -STOP "$APP_PID"
        sleep 0.13
        kill -CONT "$APP_PID"
        held_up=1
    fi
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
# The grid, on the X server's clock (when it took each key from Tippomat; a
# receiver that reads late does not move it). A key a whole number of
# periods after its due time (within 2 ms) means that many keys went
# missing; a key a period or more late otherwise was held up, and the grid
# starts again from it; any other key is the one due.
awk -v from="$from" -v to="$to" 'NR >= from && NR < to && $1 == "key" && $8 != "-" {print $3}' \
    "$KEYS" >"$E2E_OUT/soak.server-ms"
read -r missing holdups held_ms < <(awk -v p="$PERIOD_MS" -v tol=2 '
    NR == 1 {due = $1 + p; next}
    {
        late = $1 - due
        k = int(late / p + 0.5)
        if (k >= 1 && late - k * p <= tol && k * p - late <= tol) {
            missing += k; due += (k + 1) * p
            print "missing: " k " key(s) before the one at " $1 " ms" > "/dev/stderr"
        } else if (late >= p) {
            holdups++; held += late; due = $1 + p
        } else {
            due += p
        }
    }
    END {printf "%d %d %d\n", missing, holdups, held}' "$E2E_OUT/soak.server-ms" 2>"$E2E_OUT/soak.missing")
read -r n median maxerr < <(error_stats "$PERIOD_MS" <"$E2E_OUT/soak.waits")
longest=$(sort -g "$E2E_OUT/soak.waits" | tail -n 1)
rate=$(awk -v n="$received" -v f="$first" -v l="$last" 'BEGIN {printf "%.3f", (n - 1) / ((l - f) / 1e9)}')
{
    echo "soak: bounds 0.05 and 0.05 for ${SOAK_SECONDS} s"
    echo "keys received: $received over $(awk -v f="$first" -v l="$last" 'BEGIN {printf "%.3f", (l - f) / 1e9}') s; missing from the grid: $missing"
    echo "hold-ups of a period or more: $holdups (late by $held_ms ms in all; one of them is the soak's own SIGSTOP)"
    echo "keys due from Start to Stopp: $(( (stopped - started) / 50000000 )) (the first and last ones land in Tippomat's button)"
    echo "rate: $rate keys/s; waits: median |error| $median ms, max |error| $maxerr ms, longest $longest ms"
    awk -v w="$WARM_UP_SECONDS" '
        NR == 1 {s = $2}
        $1 >= w && !warm {warm = $2}
        $1 >= w && $2 > mx {mx = $2}
        {e = $2; n++}
        END {printf "VmRSS kB: start %d, after %d s warm-up %d, end %d, max after warm-up %d (%d samples)\n", s, w, warm, e, mx, n}' "$E2E_OUT/rss.txt"
    cat "$E2E_OUT/soak.missing"
} | tee "$E2E_OUT/soak.txt"
check "no key missing from the grid ($missing missing of $received received)" test "$missing" -eq 0
check "the soak's own hold-up started a new grid ($holdups hold-ups)" test "$holdups" -ge 1
read -r warm endkb maxkb < <(awk -v w="$WARM_UP_SECONDS" '
    $1 >= w && !warm {warm = $2}
    $1 >= w && $2 > mx {mx = $2}
    {e = $2}
    END {print warm, e, mx}' "$E2E_OUT/rss.txt")
check "resident memory flat after warm-up (end $endkb kB, max $maxkb kB, warm $warm kB, tolerance $RSS_TOLERANCE_KB kB)" \
    test $((maxkb - warm)) -le "$RSS_TOLERANCE_KB"
finish

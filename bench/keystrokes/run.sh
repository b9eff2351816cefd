#!/usr/bin/env bash
# Benchmark 1: keystroke timing. Tippomat types into the receiving window
# (tests/qt/key_receiver.cpp, which stamps every key press with
# CLOCK_MONOTONIC), and in the same run, into the same receiver, the machine's
# floor (keystroke_floor.cpp: a bare loop that sleeps to absolute deadlines
# and sends one XTest key at each) and xdotool (`key --repeat N --delay D`).
# The error of a wait is the time between two successive keys minus the wait
# asked for:
#   fixed    Tippomat, both bounds the same: the fixed wait
#   random   Tippomat, bounds W - 20 % to W + 20 %: the drawn wait, which the
#            program reports in its test-only wait log (TIPPOMAT_WAIT_LOG=1,
#            in a build configured with -DTIPPOMAT_WAIT_LOG=ON)
#   floor    keystroke_floor W
#   xdotool  --delay W
# Waits of 50 ms, 200 ms and 1 s, then single waits of 10 s and 25 s (counted
# off in 10 s stretches by Tippomat), fixed and xdotool. The tools take turns
# wait by wait. The table gives each tool's median and 99th percentile and
# Tippomat's ratios to the floor and to xdotool.
#
#   bench/keystrokes/run.sh TIPPOMAT OUT_DIR MARKDOWN
#   FULL=1    four times the samples (about 15 minutes instead of 5)
#   QUICK=1   a quarter of the samples and no long waits (about a minute)
#   E2E_BIN   key_receiver, e2e_helper, print_layout
#   FLOOR     keystroke_floor (default: bench/keystroke_floor beside TIPPOMAT)
#
# Raw samples: OUT_DIR/keystrokes.csv (tool,wait_ms,error_ms).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tippomat=$(realpath "$1") out=$(realpath -m "$2") md=$3
floor=$(realpath "${FLOOR:-$(dirname "$tippomat")/bench/keystroke_floor}")
mkdir -p "$out"
export TIPPOMAT=$tippomat E2E_OUT=$out/run
source "$here/lib.sh"

# wait in ms, number of waits per tool
if [ "${QUICK:-0}" = 1 ]; then
    short_runs=("50 25" "200 12" "1000 4")
    long_runs=()
else
    scale=1
    [ "${FULL:-0}" = 1 ] && scale=4
    short_runs=("50 $((100 * scale))" "200 $((50 * scale))" "1000 $((15 * scale))")
    long_runs=("10000 $((2 * scale))" "25000 $((2 * scale))")
fi

csv=$out/keystrokes.csv
echo "tool,wait_ms,error_ms" >"$csv"
waitlog=$E2E_OUT/tippomat.log

seconds() { awk -v ms="$1" 'BEGIN { printf "%g", ms / 1000 }'; }

# The keys of the receiver's record from line FROM on, the first N+1.
first_keys() { keys_from "$1" | sed -n "1,$(($2 + 1))p"; }

# tippomat_run KIND WAIT N LOW HIGH: bounds LOW and HIGH (seconds), Start,
# the focus to the receiver, N+1 keys, Stopp. Appends the errors to the CSV.
tippomat_run() {
    local kind=$1 wait=$2 n=$3 low=$4 high=$5 from logfrom keys
    set_field Text1 "$low"
    set_field Text2 "$high"
    logfrom=$(($(wc -l <"$waitlog") + 1))
    from=$(record_lines)
    click Command2
    focus_receiver
    # Quiet while the keys come: the polling below starts near their end.
    sleep "$(awk -v n="$n" -v w="$wait" 'BEGIN { printf "%.3f", n * w * 0.95 / 1000 }')"
    if ! wait_keys "$from" $((n + 1)) $(((n + 1) * wait * 2 / 1000 + 30)); then
        echo "fewer than $((n + 1)) keys for $kind $wait ms" >&2
    fi
    focus_app
    click Command2
    keys=$E2E_OUT/$kind-$wait.keys
    first_keys "$from" "$n" >"$keys"
    # Tippomat's own side: each tick logs its new period just after its key
    # went out, so the gaps between those stamps are the sending program's
    # errors, without the X server's and the receiver's part (the first
    # line is the Start's, counted from the click, and is left out). Waits
    # of 10 s and more are counted off in stretches: not these rows.
    tail -n +"$logfrom" "$waitlog" | awk '$1 == "tippomat-wait" { print $3, $2 }' >"$E2E_OUT/$kind-$wait.drawn"
    if [ "$wait" -lt 10000 ]; then
        awk -v w="$wait" -v k="$kind-sent" -v n="$n" 'NR > 2 && NR <= n + 2 { printf "%s,%d,%.4f\n", k, w, ($1 - t) / 1e6 - p }
            { t = $1; p = $2 }' "$E2E_OUT/$kind-$wait.drawn" >>"$csv"
    fi
    if [ "$kind" = fixed ]; then
        waits_ms <"$keys" | awk -v w="$wait" -v k="$kind" '{ printf "%s,%d,%.4f\n", k, w, $1 - w }' >>"$csv"
    else
        # Each key's drawn wait is the period set in the tick that typed it:
        # the wait-log line closest in time to the key's arrival.
        awk -v w="$wait" -v k="$kind" '
            NR == FNR { lt[++nl] = $1; lp[nl] = $2; next }
            {
                t[++nk] = $1
            }
            END {
                if (nl == 0) { print "no wait log: is TIPPOMAT_WAIT_LOG compiled in?" > "/dev/stderr"; exit }
                for (i = 1; i < nk; i++) {
                    best = 0; bd = 1e18
                    for (j = 1; j <= nl; j++) { d = lt[j] - t[i]; if (d < 0) d = -d; if (d < bd) { bd = d; best = j } }
                    if (bd > 20e6) { print "no drawn wait near key " i > "/dev/stderr"; continue }
                    printf "%s,%d,%.4f\n", k, w, (t[i + 1] - t[i]) / 1e6 - lp[best]
                }
            }' "$E2E_OUT/$kind-$wait.drawn" "$keys" >>"$csv"
    fi
}

xdotool_run() {
    local wait=$1 n=$2 from
    focus_receiver
    from=$(record_lines)
    if [ "$wait" -lt 10000 ]; then
        xdotool key --repeat $((n + 1)) --delay "$wait" a
    else
        # --delay of 10 s and more comes out far too short here (about 0.05
        # to 0.35 s): the long waits use xdotool's own sleep between keys.
        local chain=(key a)
        for _ in $(seq 1 "$n"); do chain+=(sleep "$(seconds "$wait")" key a); done
        xdotool "${chain[@]}"
    fi
    wait_keys "$from" $((n + 1)) 10 || echo "fewer than $((n + 1)) keys for xdotool $wait ms" >&2
    first_keys "$from" "$n" | waits_ms | awk -v w="$wait" '{ printf "xdotool,%d,%.4f\n", w, $1 - w }' >>"$csv"
}

# floor_run WAIT N: the bare loop types N+1 keys into the receiver.
floor_run() {
    local wait=$1 n=$2 from
    focus_receiver
    from=$(record_lines)
    "$floor" "$wait" $((n + 1))
    wait_keys "$from" $((n + 1)) 10 || echo "fewer than $((n + 1)) keys for the floor at $wait ms" >&2
    first_keys "$from" "$n" | waits_ms | awk -v w="$wait" '{ printf "floor,%d,%.4f\n", w, $1 - w }' >>"$csv"
}

start_xvfb
start_receiver
start_app TIPPOMAT_WAIT_LOG=1
choose_key a
load_before=$(bench_load)
started=$(date +%s)
for run in "${short_runs[@]}"; do
    read -r wait n <<<"$run"
    s=$(seconds "$wait")
    echo "-- $wait ms: Tippomat fixed, Tippomat random, floor, xdotool ($n waits each)"
    tippomat_run fixed "$wait" "$n" "$s" "$s"
    tippomat_run random "$wait" "$n" "$(seconds $((wait * 8 / 10)))" "$(seconds $((wait * 12 / 10)))"
    floor_run "$wait" "$n"
    xdotool_run "$wait" "$n"
done
for run in ${long_runs[@]+"${long_runs[@]}"}; do
    read -r wait n <<<"$run"
    s=$(seconds "$wait")
    echo "-- $wait ms: Tippomat fixed, xdotool ($n waits each)"
    tippomat_run fixed "$wait" "$n" "$s" "$s"
    xdotool_run "$wait" "$n"
done
load_after=$(bench_load)
elapsed=$(($(date +%s) - started))

# Error distributions as a plot: the share of waits whose absolute error is at
# most x, per tool and wait.
plotdat=$out/keystrokes-plot.dat
: >"$plotdat"
for tool in fixed random floor xdotool; do
    for wait in 50 200 1000; do
        awk -F, -v t="$tool" -v w="$wait" '$1 == t && $2 == w { e = $3 < 0 ? -$3 : $3; print e }' "$csv" | sort -g |
            awk -v label="$tool $wait ms" 'BEGIN { print "# " label } { v[NR] = $1 } END {
                for (i = 1; i <= NR; i++) printf "%.4f %.4f\n", (v[i] < 0.001 ? 0.001 : v[i]), i / NR
                printf "\n\n" }' >>"$plotdat"
    done
done

row() {  # row TOOL WAIT: the table row of one tool at one wait
    local tool=$1 wait=$2 n med p99 max sgn
    read -r n med p99 max sgn < <(awk -F, -v t="$tool" -v w="$wait" '$1 == t && $2 == w { print $3 }' "$csv" | error_summary)
    echo "$n $med $p99 $max $sgn"
}
label() {
    case $1 in
        fixed) echo "Tippomat, fixed bounds" ;;
        random) echo "Tippomat, random bounds (±20 %)" ;;
        fixed-sent) echo "(Tippomat, fixed: as sent, wait log)" ;;
        random-sent) echo "(Tippomat, random: as sent, wait log)" ;;
        floor) echo "floor: sleep to deadline, XTest key" ;;
        xdotool) if [ "${2:-0}" -lt 10000 ]; then echo "xdotool key --delay"; else echo "xdotool key, sleep, key"; fi ;;
    esac
}
wait_label() { case $1 in 50) echo "50 ms" ;; 200) echo "200 ms" ;; 1000) echo "1 s" ;; 10000) echo "10 s" ;; 25000) echo "25 s" ;; esac; }

{
    echo "Run of $elapsed s; load average $load_before before, $load_after after."
    echo "Error of a wait = time between two successive keys at the receiver minus the wait asked for (ms);"
    echo "|error|: median, 99th percentile (nearest rank), largest; signed median (above 0: late)."
    echo "The rows in brackets are Tippomat's own stamps, taken as each key has gone out (no X server, no receiver)."
    echo
    echo "| wait | tool | waits | median \|error\| | p99 \|error\| | largest | signed median |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    for wait in 50 200 1000 10000 25000; do
        for tool in fixed random floor xdotool fixed-sent random-sent; do
            read -r n med p99 max sgn < <(row "$tool" "$wait")
            [ "$n" = 0 ] && continue
            echo "| $(wait_label "$wait") | $(label "$tool" "$wait") | $n | $med | $p99 | $max | $sgn |"
        done
    done
    echo
    echo "Goal: Tippomat's median and p99 within 1.2 × the floor's, its median at least 10 × below xdotool's."
    echo
    echo "| wait | tool | median / floor | p99 / floor | xdotool / Tippomat, median | goal |"
    echo "|---|---|---:|---:|---:|---|"
    for wait in 50 200 1000; do
        read -r _ fmed fp99 _ _ < <(row floor "$wait")
        read -r _ xmed _ _ _ < <(row xdotool "$wait")
        for tool in fixed random; do
            read -r n med p99 _ _ < <(row "$tool" "$wait")
            [ "$n" = 0 ] && continue
            awk -v w="$(wait_label "$wait")" -v t="$(label "$tool")" -v m="$med" -v p="$p99" \
                -v fm="$fmed" -v fp="$fp99" -v xm="$xmed" 'BEGIN {
                ok = 1
                if (fm > 0) { r1 = sprintf("%.2f", m / fm); if (m / fm > 1.2) ok = 0 } else r1 = "–"
                if (fp > 0) { r2 = sprintf("%.2f", p / fp); if (p / fp > 1.2) ok = 0 } else r2 = "–"
                if (m > 0) { r3 = sprintf("%.0f", xm / m); if (xm / m < 10) ok = 0 } else r3 = "–"
                printf "| %s | %s | %s | %s | %s | %s |\n", w, t, r1, r2, r3, (ok ? "met" : "missed") }'
        done
    done
} >"$md"
cat "$md"

#!/usr/bin/env bash
# Benchmark 2: the cost of waiting. CPU time and wake-ups of the program over
# windows of 60 s, five cases side by side (at the same time, each on its own
# Xvfb display, so they share the machine's load):
#   cycle-25s    Tippomat running its cycle with a fixed 25 s wait, the focus
#                in the receiving window (a key every 25 s)
#   idle-field   Tippomat idle, the focus in the bound field Text1 (its
#                cursor blinks)
#   idle-away    Tippomat idle, the focus in another window
#   bare         the bare Qt 6 window of the start-up benchmark, idle, focused
#   bare-field   the same with one focused QLineEdit (its cursor blinks)
# CPU: utime+stime of /proc/PID/stat (10 ms ticks) and, finer, the run time
# of all threads from /proc/PID/task/*/schedstat (ns). Wake-ups: voluntary and
# involuntary context switches, summed over the threads (/proc/PID/task/*/status).
#
#   bench/waiting/run.sh TIPPOMAT BARE_WINDOW OUT_DIR MARKDOWN
#   WINDOWS=3 (consecutive 60 s windows per case), SECONDS_PER_WINDOW=60,
#   CASES="cycle-25s idle-away" (a short check of some cases; default all)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tippomat=$(realpath "$1") bare=$(realpath "$2") out=$(realpath -m "$3") md=$4
windows=${WINDOWS:-3}
span=${SECONDS_PER_WINDOW:-60}
mkdir -p "$out"
: "${E2E_BIN:?}"
source "$here/../keystrokes/stats.sh"

# sample PID: "<utime+stime ms> <schedstat run ns> <voluntary> <involuntary>"
sample() {
    local pid=$1 ticks hz run=0 vol=0 invol=0 t v
    hz=$(getconf CLK_TCK)
    ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
    for t in /proc/"$pid"/task/*; do
        read -r v _ <"$t/schedstat" && run=$((run + v))
        vol=$((vol + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")))
        invol=$((invol + $(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$t/status")))
    done 2>/dev/null
    echo "$((ticks * 1000 / hz)) $run $vol $invol"
}

# measure CASE PID: WINDOWS windows of SPAN seconds; one line per window:
# "CASE <cpu ms (stat)> <cpu ms (schedstat)> <wake-ups> <voluntary> <involuntary>"
measure() {
    local name=$1 pid=$2 w a b
    a=$(sample "$pid")
    for w in $(seq 1 "$windows"); do
        sleep "$span"
        b=$(sample "$pid")
        echo "$name $a $b" | awk '{ printf "%s %d %.2f %d %d %d\n", $1,
            $6 - $2, ($7 - $3) / 1e6, ($8 - $4) + ($9 - $5), $8 - $4, $9 - $5 }'
        a=$b
    done
}

run_case() {
    bench_case=$1  # (the driver's own loops use "name")
    export TIPPOMAT=$tippomat E2E_OUT=$out/$bench_case
    source "$here/../keystrokes/lib.sh"
    start_xvfb
    start_receiver
    case $bench_case in
        cycle-25s)
            start_app
            choose_key a
            set_field Text1 25
            set_field Text2 25
            click Command2
            focus_receiver
            from=$(record_lines)
            sleep 2
            measure "$bench_case" "$APP_PID"
            echo "keys $(keys_from "$from" | wc -l)" >"$E2E_OUT/keys-arrived"
            ;;
        idle-field)
            start_app
            focus_app
            click Text1
            sleep 2
            measure "$bench_case" "$APP_PID"
            ;;
        idle-away)
            start_app
            focus_receiver
            sleep 2
            measure "$bench_case" "$APP_PID"
            ;;
        bare | bare-field)
            local arg=
            [ "$bench_case" = bare-field ] && arg=--field
            "$bare" $arg >"$E2E_OUT/bare.log" 2>&1 &
            APP_PID=$!
            local wid=
            for _ in $(seq 1 100); do
                wid=$(xdotool search --onlyvisible --name '^bare window$' 2>/dev/null | head -n 1 || true)
                [ -n "$wid" ] && break
                sleep 0.05
            done
            xdotool windowfocus --sync "$wid"
            sleep 2
            measure "$bench_case" "$APP_PID"
            ;;
    esac
}

read -r -a cases <<<"${CASES:-cycle-25s idle-field idle-away bare bare-field}"
load_before=$(bench_load)
pids=()
first=60
for c in "${cases[@]}"; do
    (BENCH_DISPLAY_FIRST=$first run_case "$c") >"$out/$c.txt" 2>"$out/$c.err" &
    pids+=($!)
    first=$((first + 2))
done
for p in "${pids[@]}"; do wait "$p" || echo "a case failed: see $out/*.err" >&2; done
load_after=$(bench_load)

{
    echo "$windows windows of $span s per case, the cases at the same time; load average $load_before before, $load_after after."
    echo "CPU in ms per $span s (utime+stime, 10 ms ticks; run time of all threads from schedstat),"
    echo "wake-ups = voluntary + involuntary context switches of all threads; median (min – max) of the windows."
    echo
    echo "| case | CPU, utime+stime | CPU, schedstat | wake-ups | of which involuntary | goal: < 20 ms CPU a minute |"
    echo "|---|---:|---:|---:|---:|---|"
    for c in "${cases[@]}"; do
        f=$out/$c.txt
        read -r _ s1 s1lo s1hi < <(awk '{print $2}' "$f" | median_range)
        read -r _ s2 s2lo s2hi < <(awk '{print $3}' "$f" | median_range)
        read -r _ w wlo whi < <(awk '{print $4}' "$f" | median_range)
        read -r _ iv _ _ < <(awk '{print $6}' "$f" | median_range)
        goal=$(awk -v c="$s2hi" -v s="$span" 'BEGIN { print (c * 60 / s < 20 ? "met in every window" : "missed") }')
        [[ "$c" == bare* ]] && goal="(anchor)"
        printf '| %s | %.0f ms (%.0f – %.0f) | %.1f ms (%.1f – %.1f) | %.0f (%.0f – %.0f) | %.0f | %s |\n' \
            "$c" "$s1" "$s1lo" "$s1hi" "$s2" "$s2lo" "$s2hi" "$w" "$wlo" "$whi" "$iv" "$goal"
    done
    [ -f "$out/cycle-25s/keys-arrived" ] &&
        echo && echo "Keys that arrived in the receiver during cycle-25s: $(awk '{print $2}' "$out/cycle-25s/keys-arrived") (expected about $((windows * span / 25)))."
} >"$md"
cat "$md"

#!/usr/bin/env bash
# Keystroke timing on a Wayland compositor: Tippomat's virtual keyboard beside
# wtype, into the same native Wayland window, in one run on headless sway.
#
# The receiver (tests/wayland/wayland_key_receiver.cpp) stamps each key press
# with CLOCK_MONOTONIC as it reads it. The error of a wait is the time between
# two successive keys minus the wait asked for:
#   tippomat  both bounds W: Tippomat's fixed wait, keys through its virtual
#             keyboard (Tippomat's window on XWayland, driven with xdotool)
#   floor     a bare loop sleeping to absolute deadlines and typing through
#             the same virtual keyboard class (virtual_keyboard_floor.cpp):
#             what the machine, the compositor and the receiver allow
#   wtype     `wtype -d W` typing a row of the same letter
# For each wait the three take turns, N+1 keys each.
#
#   bench/wayland/run.sh BUILD_DIR OUT_DIR [WAIT_MS...]   (default 50 200 1000; BUILD_DIR: build/bench)
#   SAMPLES=N waits per tool and wait (default 40)
#
# Run as root, it runs itself as an unprivileged user (sway refuses root);
# OUT_DIR then belongs to that user. Raw samples: OUT_DIR/wayland.csv
# (tool,wait_ms,error_ms); the table: OUT_DIR/wayland.md.
DEFAULT_WAITS="50 200 1000" DEFAULT_SAMPLES=40
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

csv=$E2E_OUT/wayland.csv
md=$E2E_OUT/wayland.md
echo "tool,wait_ms,error_ms" >"$csv"
load_before=$(bench_load)

start_sway us
start_receiver
start_app
choose_key t

# errors TOOL WAIT: the waits of the keys on stdin ("<ns> <text>"), as errors.
errors() {
    awk -v tool="$1" -v w="$2" 'NR > 1 {printf "%s,%d,%.4f\n", tool, w, ($1 - prev) / 1e6 - w} {prev = $1}'
}

for wait in $BENCH_WAITS; do
    n=$SAMPLES
    log "$wait ms: Tippomat"
    seconds=$(awk -v ms="$wait" 'BEGIN { printf "%g", ms / 1000 }')
    user_keymap_to_app
    set_field Text1 "$seconds"
    set_field Text2 "$seconds"
    from=$(record_lines)
    click Command2
    focus_receiver
    sleep "$(awk -v n="$n" -v w="$wait" 'BEGIN { printf "%.3f", n * w * 0.95 / 1000 }')"
    wait_keys "$from" $((n + 1)) $(((n + 1) * wait * 2 / 1000 + 30)) ||
        echo "fewer than $((n + 1)) keys from Tippomat at $wait ms" >&2
    click Command2
    keys_from "$from" | sed -n "1,$((n + 1))p" | errors tippomat "$wait" >>"$csv"

    log "$wait ms: floor"
    from=$(record_lines)
    "$build/bench/wayland/virtual_keyboard_floor" "$wait" $((n + 1)) f
    wait_keys "$from" $((n + 1)) 10 || echo "fewer than $((n + 1)) keys from the floor at $wait ms" >&2
    keys_from "$from" | sed -n "1,$((n + 1))p" | errors floor "$wait" >>"$csv"

    log "$wait ms: wtype -d $wait"
    focus_receiver
    from=$(record_lines)
    wtype -d "$wait" "$(printf 'w%.0s' $(seq 0 "$n"))"
    wait_keys "$from" $((n + 1)) 10 || echo "fewer than $((n + 1)) keys from wtype at $wait ms" >&2
    keys_from "$from" | sed -n "1,$((n + 1))p" | errors wtype "$wait" >>"$csv"
done
load_after=$(bench_load)

{
    echo "| wait | tool | n | median abs error | p99 abs error | max | signed median | wtype's median / this |"
    echo "|---:|---|---:|---:|---:|---:|---:|---:|"
    for wait in $BENCH_WAITS; do
        read -r wn wmed wp99 wmax wsig < <(awk -F, -v w="$wait" '$1 == "wtype" && $2 == w {print $3}' "$csv" | error_summary)
        for tool in tippomat floor; do
            read -r tn tmed tp99 tmax tsig < <(awk -F, -v t="$tool" -v w="$wait" '$1 == t && $2 == w {print $3}' "$csv" | error_summary)
            ratio=$(awk -v a="$wmed" -v b="$tmed" 'BEGIN { if (b > 0) printf "%.0f ×", a / b; else print "–" }')
            name=$([ "$tool" = tippomat ] && echo Tippomat || echo "floor (bare loop)")
            echo "| $wait ms | $name | $tn | $tmed ms | $tp99 ms | $tmax ms | $tsig ms | $ratio |"
        done
        echo "| $wait ms | wtype -d $wait | $wn | $wmed ms | $wp99 ms | $wmax ms | $wsig ms | |"
    done
    echo
    echo "Load average $load_before before, $load_after after."
} >"$md"
cat "$md"

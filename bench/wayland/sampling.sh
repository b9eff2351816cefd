#!/usr/bin/env bash
# Keys as a game sees them on a Wayland compositor: a native Wayland window
# that keeps its key state from its key events and reads it once per frame,
# 60 frames a second (tests/wayland/wayland_key_receiver.cpp --frames), counts
# the key presses that some frame found down. Tippomat's virtual keyboard
# beside wtype, in one run on headless sway, into the same window:
#   tippomat     both bounds W, N keys (its window on Xvfb, so that the
#                receiver keeps the compositor's focus)
#   wtype -d W   a row of N letters
#   wtype held   N times: -P w -s H -p w -s W-H, H the hold Tippomat uses
#                at W (40 ms, at most half the wait)
#
#   bench/wayland/sampling.sh BUILD_DIR OUT_DIR [WAIT_MS...]   (default 50 100 200 1000)
#   SAMPLES=N keys per tool and wait (default 100)
#
# Run as root, it runs itself as an unprivileged user (sway refuses root).
# Raw records: OUT_DIR/sampling.csv (tool,wait_ms,hold_ms,frames,sent_ms:
# the hold as the window read the events, the frames that saw the key down,
# the hold by the events' own timestamps, which the sender set); the table:
# OUT_DIR/sampling.md. A key "spoilt by a stall" is one no frame saw although
# its sender held it a frame or more: the compositor or the window stalled,
# and no frame was read while it was down. wtype stamps its keys 0, so for
# wtype only the hold as read is known.
DEFAULT_WAITS="50 100 200 1000" DEFAULT_SAMPLES=100
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

csv=$E2E_OUT/sampling.csv
md=$E2E_OUT/sampling.md
echo "tool,wait_ms,hold_ms,frames,sent_ms" >"$csv"
load_before=$(bench_load)

start_sway us
start_receiver --frames
xvfb_for_app {60..69}
start_app
choose_key t

# record TOOL WAIT FROM: the first SAMPLES presses from line FROM on, as
# rows of the CSV.
record() {
    holds_from "$3" | head -n "$SAMPLES" |
        awk -v tool="$1" -v w="$2" '$2 != "-" {printf "%s,%d,%.2f,%d,%s\n", tool, w, ($2 - $1) / 1e6, $4, $5}' >>"$csv"
}

for wait in $BENCH_WAITS; do
    n=$SAMPLES
    seconds=$(awk -v ms="$wait" 'BEGIN { printf "%g", ms / 1000 }')
    hold=$((wait / 2 < 40 ? wait / 2 : 40))

    log "$wait ms: Tippomat"
    set_field Text1 "$seconds"
    set_field Text2 "$seconds"
    from=$(record_lines)
    click Command2
    wait_keys "$from" "$n" $((n * wait * 2 / 1000 + 30)) || echo "fewer than $n keys from Tippomat at $wait ms" >&2
    click Command2
    sleep 0.2
    record tippomat "$wait" "$from"

    log "$wait ms: wtype -d $wait"
    from=$(record_lines)
    wtype -d "$wait" "$(printf 'w%.0s' $(seq 1 "$n"))"
    wait_keys "$from" "$n" 10 || echo "fewer than $n keys from wtype -d at $wait ms" >&2
    record "wtype -d" "$wait" "$from"

    log "$wait ms: wtype, each key held $hold ms"
    args=()
    for _ in $(seq 1 "$n"); do args+=(-P w -s "$hold" -p w -s $((wait - hold))); done
    from=$(record_lines)
    wtype "${args[@]}"
    wait_keys "$from" "$n" 10 || echo "fewer than $n keys from wtype (held) at $wait ms" >&2
    record "wtype held" "$wait" "$from"
done
load_after=$(bench_load)

{
    echo "| wait | tool | n | seen by a frame | share | spoilt by a stall | hold read, median | hold read, least | hold sent, least |"
    echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|"
    for wait in $BENCH_WAITS; do
        for tool in tippomat "wtype -d" "wtype held"; do
            rows=$(awk -F, -v t="$tool" -v w="$wait" '$1 == t && $2 == w' "$csv")
            count=$(grep -c . <<<"$rows" || true)
            seen=$(awk -F, '$4 > 0' <<<"$rows" | grep -c . || true)
            stalled=$(awk -F, '$4 == 0 && $5 >= 17' <<<"$rows" | grep -c . || true)
            read -r _ hmed hmin _ < <(cut -d, -f3 <<<"$rows" | median_range)
            sent_min=$(cut -d, -f5 <<<"$rows" | sort -n | head -n 1)
            sent_min="$sent_min ms"
            # wtype stamps every key 0: its holds are known only as read.
            [ "$tool" = tippomat ] || { sent_min=–; stalled=–; }
            share=$(awk -v s="$seen" -v n="$count" 'BEGIN { if (n) printf "%.1f %%", 100 * s / n; else print "–" }')
            case $tool in
                tippomat) name=Tippomat ;;
                "wtype -d") name="wtype -d $wait" ;;
                *) name="wtype -P … -s $((wait / 2 < 40 ? wait / 2 : 40)) -p …" ;;
            esac
            echo "| $wait ms | $name | $count | $seen | $share | $stalled | $hmed ms | $hmin ms | $sent_min |"
        done
    done
    echo
    echo "Load average $load_before before, $load_after after."
} >"$md"
cat "$md"

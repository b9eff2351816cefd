#!/usr/bin/env bash
# Benchmark 3: peak resident memory and the time from launch to the mapped
# window, Tippomat against a bare Qt 6 window of the same size, and the same
# window showing one label (the font machinery any text needs), taking turns
# run by run on one Xvfb display.
#
#   bench/startup/run.sh TIPPOMAT BIN_DIR OUT_DIR MARKDOWN
#     BIN_DIR holds bare_window and launch_to_map (bench/startup/CMakeLists.txt)
#   ROUNDS=15 (runs of each), SETTLE_MS=1000 (time after the map before
#   memory is read and the program ended)
set -euo pipefail
tippomat=$(realpath "$1") bin=$(realpath "$2") out=$3 md=$4
rounds=${ROUNDS:-15}
settle=${SETTLE_MS:-1000}
mkdir -p "$out"
export TIPPOMAT=$tippomat E2E_BIN=${E2E_BIN:?} E2E_OUT=$out/run
source "$(dirname "$0")/../keystrokes/lib.sh"
start_xvfb

raw=$out/startup.txt
: >"$raw"
load_before=$(bench_load)
# One unmeasured start of each first: the libraries in the page cache.
"$bin/launch_to_map" 200 "$tippomat" >/dev/null 2>&1
"$bin/launch_to_map" 200 "$bin/bare_window" >/dev/null 2>&1
"$bin/launch_to_map" 200 "$bin/bare_window" --label >/dev/null 2>&1
for r in $(seq 1 "$rounds"); do
    # Alternate which one goes first, so neither always follows the other.
    case $((r % 3)) in
        1) order="tippomat bare bare-label" ;;
        2) order="bare bare-label tippomat" ;;
        0) order="bare-label tippomat bare" ;;
    esac
    for who in $order; do
        prog=("$tippomat")
        [ "$who" = bare ] && prog=("$bin/bare_window")
        [ "$who" = bare-label ] && prog=("$bin/bare_window" --label)
        line=$("$bin/launch_to_map" "$settle" "${prog[@]}" 2>>"$out/stderr.txt")
        echo "$who $line" >>"$raw"
    done
done
load_after=$(bench_load)

col() { awk -v who="$1" -v f="$2" '$1 == who { for (i = 2; i < NF; i++) if ($i == f) print $(i + 1) }' "$raw"; }
read -r n_t map_t map_t_lo map_t_hi < <(col tippomat map_ms | median_range)
read -r n_b map_b map_b_lo map_b_hi < <(col bare map_ms | median_range)
read -r _ hwm_t hwm_t_lo hwm_t_hi < <(col tippomat hwm_kb | median_range)
read -r _ hwm_b hwm_b_lo hwm_b_hi < <(col bare hwm_kb | median_range)
read -r _ map_l map_l_lo map_l_hi < <(col bare-label map_ms | median_range)
read -r _ hwm_l hwm_l_lo hwm_l_hi < <(col bare-label hwm_kb | median_range)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" 'BEGIN { print (r <= 1.10 ? "met" : "missed") }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
r_map=$(ratio "$map_t" "$map_b")
r_hwm=$(ratio "$hwm_t" "$hwm_b")
{
    echo "$n_t runs of each, alternating; load average $load_before before, $load_after after."
    echo
    echo "| figure | Tippomat | bare Qt 6 window | Tippomat / bare | goal (within 10 %) | bare window with one label | Tippomat / label window |"
    echo "|---|---:|---:|---:|---|---:|---:|"
    echo "| launch to mapped window, median (min – max) | $map_t ms ($map_t_lo – $map_t_hi) | $map_b ms ($map_b_lo – $map_b_hi) | $r_map | $(verdict "$r_map") | $map_l ms ($map_l_lo – $map_l_hi) | $(ratio "$map_t" "$map_l") |"
    echo "| peak resident memory (VmHWM), median (min – max) | $(mb "$hwm_t") ($(mb "$hwm_t_lo") – $(mb "$hwm_t_hi")) | $(mb "$hwm_b") ($(mb "$hwm_b_lo") – $(mb "$hwm_b_hi")) | $r_hwm | $(verdict "$r_hwm") | $(mb "$hwm_l") ($(mb "$hwm_l_lo") – $(mb "$hwm_l_hi")) | $(ratio "$hwm_t" "$hwm_l") |"
} >"$md"
cat "$md"

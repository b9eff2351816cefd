#!/usr/bin/env bash
# Benchmark 3: peak resident memory and the time from launch to the mapped
# window, Tippomat against the equivalent bare Qt 6 window (the same labels,
# fields, buttons and fonts, written plainly: bare_window --widgets), and an
# empty bare window of the same size for scale, taking turns run by run on
# one Xvfb display.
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
"$bin/launch_to_map" 200 "$bin/bare_window" --widgets >/dev/null 2>&1
"$bin/launch_to_map" 200 "$bin/bare_window" >/dev/null 2>&1
for r in $(seq 1 "$rounds"); do
    # Alternate which one goes first, so neither always follows the other.
    case $((r % 3)) in
        1) order="tippomat bare empty" ;;
        2) order="bare empty tippomat" ;;
        0) order="empty tippomat bare" ;;
    esac
    for who in $order; do
        prog=("$tippomat")
        [ "$who" = bare ] && prog=("$bin/bare_window" --widgets)
        [ "$who" = empty ] && prog=("$bin/bare_window")
        line=$("$bin/launch_to_map" "$settle" "${prog[@]}" 2>>"$out/stderr.txt")
        echo "$who $line" >>"$raw"
    done
done
load_after=$(bench_load)

col() { awk -v who="$1" -v f="$2" '$1 == who { for (i = 2; i < NF; i++) if ($i == f) print $(i + 1) }' "$raw"; }
read -r n_t map_t map_t_lo map_t_hi < <(col tippomat map_ms | median_range)
read -r _ map_b map_b_lo map_b_hi < <(col bare map_ms | median_range)
read -r _ hwm_t hwm_t_lo hwm_t_hi < <(col tippomat hwm_kb | median_range)
read -r _ hwm_b hwm_b_lo hwm_b_hi < <(col bare hwm_kb | median_range)
read -r _ cpu_t cpu_t_lo cpu_t_hi < <(col tippomat cpu_ms | median_range)
read -r _ cpu_b cpu_b_lo cpu_b_hi < <(col bare cpu_ms | median_range)
read -r _ cpu_e cpu_e_lo cpu_e_hi < <(col empty cpu_ms | median_range)
read -r _ map_e map_e_lo map_e_hi < <(col empty map_ms | median_range)
read -r _ hwm_e hwm_e_lo hwm_e_hi < <(col empty hwm_kb | median_range)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" 'BEGIN { print (r <= 1.05 ? "met" : "missed") }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
r_map=$(ratio "$map_t" "$map_b")
r_hwm=$(ratio "$hwm_t" "$hwm_b")
r_cpu=$(ratio "$cpu_t" "$cpu_b")
{
    echo "$n_t runs of each, alternating; load average $load_before before, $load_after after."
    echo
    echo "| figure | Tippomat | equivalent bare Qt 6 window | Tippomat / bare | goal (within 5 %) | empty bare window |"
    echo "|---|---:|---:|---:|---|---:|"
    echo "| launch to mapped window, median (min – max) | $map_t ms ($map_t_lo – $map_t_hi) | $map_b ms ($map_b_lo – $map_b_hi) | $r_map | $(verdict "$r_map") | $map_e ms ($map_e_lo – $map_e_hi) |"
    echo "| processor time until mapped, all threads, median (min – max) | $cpu_t ms ($cpu_t_lo – $cpu_t_hi) | $cpu_b ms ($cpu_b_lo – $cpu_b_hi) | $r_cpu | $(verdict "$r_cpu") | $cpu_e ms ($cpu_e_lo – $cpu_e_hi) |"
    echo "| peak resident memory (VmHWM), median (min – max) | $(mb "$hwm_t") ($(mb "$hwm_t_lo") – $(mb "$hwm_t_hi")) | $(mb "$hwm_b") ($(mb "$hwm_b_lo") – $(mb "$hwm_b_hi")) | $r_hwm | $(verdict "$r_hwm") | $(mb "$hwm_e") ($(mb "$hwm_e_lo") – $(mb "$hwm_e_hi")) |"
} >"$md"
cat "$md"

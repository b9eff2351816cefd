#!/usr/bin/env bash
# What a program that polls the keyboard sees of the keys: Tippomat types a
# at fixed waits, and xdotool (`key --delay D`, which holds each key about
# D/2) types as many, while a sampler looks at the X server's key state 60
# times a second (tests/x11/key_sampler.cpp, as a game polls). For each wait
# and tool: the presses, how many a look saw down, and how many the sampler
# missed while it fell behind itself (no look for one and a half frames
# around the key; those say nothing about the hold).
#
#   bench/keystrokes/sampling.sh BUILD_DIR OUT_DIR [WAIT_MS...]   (default 50 100 200)
#   N=100   presses per wait and tool
#
# BUILD_DIR holds tippomat, tests/qt (key_receiver, e2e_helper,
# print_layout) and tests/x11/key_sampler. Prints a Markdown table; raw
# sampler output in OUT_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1") out=$(realpath -m "$2")
shift 2
waits=("$@")
[ ${#waits[@]} -gt 0 ] || waits=(50 100 200)
n=${N:-100}
export TIPPOMAT=$build/tippomat E2E_BIN=$build/tests/qt E2E_OUT=$out KEY_SAMPLER=$build/tests/x11/key_sampler
source "$here/lib.sh"
source "$here/../../tests/x11/key_sampling.sh"
trap 'stop_sampler; cleanup' EXIT

start_xvfb
setxkbmap us
start_receiver
start_app
choose_key a
key=$(xmodmap -pke | awk '$4 == "a" && !k {k = $2} END {print k}')
load_before=$(bench_load)

rows=()
row() {  # row WAIT TOOL SAMPLES
    local pressed seen late
    read -r pressed seen late < <(sampled "$key" "$3")
    rows+=("| $1 ms | $2 | $pressed | $seen | $late | $(awk -v s="$seen" -v p="$pressed" -v l="$late" \
        'BEGIN {printf "%.1f %% (%.1f %%)", 100 * s / (p - l), 100 * s / p}') |")
}

for wait in "${waits[@]}"; do
    s=$(awk -v ms="$wait" 'BEGIN {printf "%g", ms / 1000}')
    echo "-- $wait ms" >&2
    set_field Text1 "$s"
    set_field Text2 "$s"
    samples=$out/tippomat-$wait.txt
    start_sampler "$samples"
    from=$(record_lines)
    click Command2
    focus_receiver
    wait_keys "$from" "$n" $((n * wait / 500 + 20)) || echo "fewer than $n keys from Tippomat at $wait ms" >&2
    "$E2E_BIN/e2e_helper" on-key "$key" up f6 >/dev/null  # stopped between two keys
    sleep 0.3
    stop_sampler
    row "$wait" "Tippomat (held $(awk -v w="$wait" 'BEGIN {h = w / 2; print (h < 40 ? h : 40)}') ms)" "$samples"

    samples=$out/xdotool-$wait.txt
    start_sampler "$samples"
    focus_receiver
    xdotool key --repeat "$n" --delay "$wait" a
    sleep 0.3
    stop_sampler
    row "$wait" "xdotool key --delay $wait (held about $((wait / 2)) ms)" "$samples"
done

echo "Load average $load_before before, $(bench_load) after; sampler at 60 looks a second."
echo
echo "| wait | tool | presses | seen | missed while the sampler fell behind | seen, of those it could see (of all) |"
echo "|---|---|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"

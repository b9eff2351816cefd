#!/usr/bin/env bash
# Benchmark 5: the keystroke timing of the Windows build under Wine, beside
# xdotool into the same receiver (a Win32 receiver: SendInput under Wine
# reaches Wine windows only), and how many of its held keys a game sees that
# samples the keyboard once per frame. The measuring is the Windows tests'
# own (tests/win32/measure_waits.py, measure_sampling.py); this script
# prepares the tests' setting on a display of the benchmarks' range (:60 to
# :69): Xvfb, a fresh Wine prefix (tests/support/), US layout.
#
#   bench/keystrokes/wine.sh BUILD_DIR OUT_DIR MARKDOWN
#     BUILD_DIR: the Windows build (build/windows, with tests/win32 helpers)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1") out=$(realpath -m "$2") md=$3
mkdir -p "$out"
source "$root/bench/keystrokes/stats.sh"

source "$root/tests/support/xvfb.sh"
source "$root/tests/support/wine_prefix.sh"
XVFB_DISPLAYS=$(seq "${BENCH_DISPLAY_FIRST:-60}" 69)
XVFB_LOG_DIR=$out
start_xvfb
trap 'stop_wine_prefix; stop_xvfb' EXIT
setxkbmap us
unset WINEPREFIX
prepare_wine_prefix

load_before=$(bench_load)
(cd "$root/tests/win32" && timeout 900 python3 measure_waits.py "$build") | tee "$out/wine.txt"
load_after=$(bench_load)
(cd "$root/tests/win32" && timeout 900 python3 measure_sampling.py "$build") | tee "$out/wine-sampling.txt"
load_sampling=$(bench_load)

{
    echo "Load average $load_before before, $load_after after. Wine $(wine --version 2>/dev/null), fresh prefix."
    echo "Program: \`tests/win32/measure_waits.py\` (Tippomat with two equal bounds, then \`xdotool key --delay\`"
    echo "into the same Win32 receiver, which stamps each WM_CHAR on the performance counter)."
    echo
    echo "| wait | tool | waits | median \|error\| | p99 \|error\| | largest | signed median |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    awk '$2 == "Tippomat" || $2 == "xdotool" {
        n = $7; gsub(/[^0-9]/, "", n)
        w = ($1 >= 1000) ? ($1 / 1000) " s" : $1 " ms"
        t = ($2 == "Tippomat") ? "tippomat.exe under Wine, fixed bounds" : "xdotool key --delay"
        printf "| %s | %s | %s | %s | %s | %s | %s |\n", w, t, n, $3, $4, $5, $6 }' "$out/wine.txt"
    echo
    echo "### Held keys as a game sees them"
    echo
    echo "Load average $load_sampling after. Program: \`tests/win32/measure_sampling.py\` (Tippomat types z"
    echo "with two equal bounds, then \`xdotool key --delay $(awk '$2 == "xdotool" { print $3; exit }' "$out/wine-sampling.txt")\`,"
    echo "into the same Win32 receiver; two samplers read \`GetAsyncKeyState\` 60 times a second: as on Windows, and"
    echo "on one thread through Wine's 50 ms view of the keys that are up). A press is seen when a frame found"
    echo "its key down; presses during which a sampler was held up (a frame more than 25 ms late) are left"
    echo "out of its count."
    echo
    echo "| layout | tool | wait | presses | seen, as on Windows | seen, one thread under Wine |"
    echo "|---|---|---:|---:|---:|---:|"
    awk '$2 == "Tippomat" || $2 == "xdotool" {
        w = ($3 >= 1000) ? ($3 / 1000) " s" : $3 " ms"
        t = ($2 == "Tippomat") ? "tippomat.exe" : "xdotool key --delay"
        a = ($6 > 0) ? sprintf("%d of %d (%.0f %%)", $5, $6, 100 * $5 / $6) : "–"
        b = ($8 > 0) ? sprintf("%d of %d (%.0f %%)", $7, $8, 100 * $7 / $8) : "–"
        printf "| %s | %s | %s | %s | %s | %s |\n", $1, t, w, $4, a, b }' "$out/wine-sampling.txt"
} >"$md"
cat "$md"

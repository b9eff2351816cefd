#!/usr/bin/env bash
# Benchmark 5: the keystroke timing of the Windows build under Wine, beside
# the build before the key hold and xdotool into the same receiver (a Win32
# receiver: SendInput under Wine reaches Wine windows only); what the calls
# around one keystroke cost under Wine, outside Tippomat; and how many of its
# held keys a game sees that samples the keyboard once per frame. The
# measuring is the Windows tests' own (tests/win32/measure_waits.py,
# measure_press_calls.py, measure_sampling.py); this script prepares the
# tests' setting on a display of the benchmarks' range (:60 to :69): Xvfb, a
# fresh Wine prefix (tests/support/), US layout.
#
#   bench/keystrokes/wine.sh BUILD_DIR BEFORE_EXE BEFORE_COMMIT OUT_DIR MARKDOWN
#     BUILD_DIR: the Windows build with the benchmarks (build/windows-bench:
#       tests/win32 helpers, bench/press_call_cost.exe)
#     BEFORE_EXE: tippomat.exe built at BEFORE_COMMIT, before the key hold
# Environment: WINE_ROUNDS (default 2): rounds of the waits, each with
# 200, 200 and 40 keys per tool at 50 ms, 200 ms and 1 s (about 6 minutes a
# round).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1") before_exe=$(realpath "$2") before_commit=$3 out=$(realpath -m "$4") md=$5
rounds=${WINE_ROUNDS:-2}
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

commit=$(git -C "$root" rev-parse --short HEAD)
load_before=$(bench_load)
(cd "$root/tests/win32" && timeout 3600 python3 measure_waits.py "$build" \
    --build "before-hold=$before_exe" --rounds "$rounds" --raw "$out/wine-waits.jsonl") |
    tee "$out/wine.txt"
load_after=$(bench_load)
(cd "$root/tests/win32" && timeout 900 python3 measure_press_calls.py "$build" \
    "$build/bench/press_call_cost.exe" 400 200) | tee "$out/wine-press-calls.txt"
load_calls=$(bench_load)
(cd "$root/tests/win32" && timeout 900 python3 measure_sampling.py "$build") | tee "$out/wine-sampling.txt"
load_sampling=$(bench_load)

{
    echo "Load average $load_before before, $load_after after. Wine $(wine --version 2>/dev/null), fresh prefix."
    echo "Program: \`tests/win32/measure_waits.py\` (each Tippomat with two equal bounds, a fresh process for"
    echo "each run, then \`xdotool key --delay\`, into the same Win32 receiver, which stamps each WM_CHAR on the"
    echo "performance counter; the three take turns, $rounds rounds; raw errors in \`bench/out/wine/wine-waits.jsonl\`)."
    echo "This build is $commit; the build before the key hold is $before_commit, built from the history."
    echo "A key that comes late makes two waits off: its own, longer, and the next, shorter (Tippomat keeps"
    echo "its grid of due times); xdotool sleeps after each key, so a late key of its makes one."
    echo
    echo "| wait | tool | waits | median \|error\| | p99 \|error\| | largest | more than 10 ms off | signed median |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|"
    awk -v commit="$commit" -v before="$before_commit" '$2 == "Tippomat" || $2 == "before-hold" || $2 == "xdotool" {
        w = ($1 >= 1000) ? ($1 / 1000) " s" : $1 " ms"
        t = ($2 == "Tippomat") ? "tippomat.exe " commit : ($2 == "before-hold") ? "tippomat.exe " before ", before the hold" : "xdotool key --delay"
        printf "| %s | %s | %s | %s | %s | %s | %d (%.1f %%) | %s |\n", w, t, $3, $4, $5, $6, $7, 100 * $7 / $3, $8 }' "$out/wine.txt"
    echo
    echo "### What the calls around one keystroke cost under Wine"
    echo
    echo "Load average $load_calls after. Program: \`bench/keystrokes/press_call_cost.cpp\` (through"
    echo "\`tests/win32/measure_press_calls.py\`), outside Tippomat: the calls a press made before this change,"
    echo "in its order, into the same receiver, key after key in turn at the due time or 3 ms before it."
    echo
    sed -n '/^Each call/,$p' "$out/wine-press-calls.txt"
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

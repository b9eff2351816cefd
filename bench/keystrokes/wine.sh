#!/usr/bin/env bash
# Benchmark 5: the keystroke timing of the Windows build under Wine, beside
# xdotool into the same receiver (a Win32 receiver: SendInput under Wine
# reaches Wine windows only). The measuring is the Windows tests' own
# (tests/win32/measure_waits.py, as `script/test-windows --measure` runs it);
# this script prepares the same setting on a display of the benchmarks'
# range (:60 to :69): Xvfb, a fresh Wine prefix, US layout.
#
#   bench/keystrokes/wine.sh BUILD_DIR OUT_DIR MARKDOWN
#     BUILD_DIR: the Windows build (build/windows, with tests/win32 helpers)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1") out=$(realpath -m "$2") md=$3
mkdir -p "$out"
source "$root/bench/keystrokes/stats.sh"

display=
for n in $(seq "${BENCH_DISPLAY_FIRST:-60}" 69); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free X display from :60 to :69" >&2; exit 1; }
prefix=$(mktemp -d /tmp/tippomat-bench-wine.XXXXXX)
xvfb_pid=
cleanup() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
setxkbmap us
wineserver -p
timeout 300 wineboot -i >/dev/null 2>&1

load_before=$(bench_load)
(cd "$root/tests/win32" && timeout 900 python3 measure_waits.py "$build") | tee "$out/wine.txt"
load_after=$(bench_load)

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
} >"$md"
cat "$md"

# Sourced by the benchmarks that run the real program: the end-to-end tests'
# driver (tests/qt/e2e_lib.sh: Xvfb, the receiving window, clicks and keys),
# on a display of the benchmarks' own range, :60 to :69.
#
# Environment: TIPPOMAT (the program), E2E_BIN (key_receiver, e2e_helper,
# print_layout), E2E_OUT (a folder for logs; emptied).
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/qt/e2e_lib.sh"

start_xvfb() {  # the first free display from :60 to :69
    local n i
    for n in 60 61 62 63 64 65 66 67 68 69; do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset >"$E2E_OUT/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for i in $(seq 1 100); do
            kill -0 "$XVFB_PID" 2>/dev/null || break  # lost the race for this number
            if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.05
        done
        stop_xvfb
    done
    echo "no free X display from :60 to :69" >&2
    return 1
}

bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# Median, 99th percentile (nearest rank), largest of |x| and median of x,
# for one number a line on stdin: "n med_abs p99_abs max_abs med_signed".
error_summary() {
    python3 -c '
import math, statistics, sys
v = [float(x) for x in sys.stdin.read().split()]
if not v:
    print("0 - - - -"); sys.exit()
a = sorted(abs(x) for x in v)
p99 = a[max(0, math.ceil(0.99 * len(a)) - 1)]
print(f"{len(a)} {statistics.median(a):.3f} {p99:.3f} {a[-1]:.3f} {statistics.median(v):+.3f}")'
}

# Median and range of numbers on stdin: "n median min max".
median_range() {
    python3 -c '
import statistics, sys
v = [float(x) for x in sys.stdin.read().split()]
print(f"{len(v)} {statistics.median(v):.2f} {min(v):.2f} {max(v):.2f}" if v else "0 - - -")'
}

# shellcheck shell=bash
# Small helpers for the benchmarks' figures (no X, no program under test).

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

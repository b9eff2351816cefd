#!/usr/bin/env python3
"""Measures the waits between the keys Tippomat types under Wine, against
xdotool typing into the same receiver in the same run.

Usage: measure_waits.py BUILD_DIR   (run by `script/bench wine` through
bench/keystrokes/wine.sh, which prepares Xvfb and a fresh Wine prefix)

For each fixed wait (two identical bound texts) Tippomat types into
key_receiver.exe, which stamps every WM_CHAR on the performance counter; the
error of a wait is the time between two keys minus the fixed wait. The anchor
is `xdotool key --delay D`, typed into the same receiver right after.
Prints one table row per wait: median, 99th percentile and largest absolute
error in milliseconds, and the median of the signed error (above 0: late).
"""

import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import e2e_test as e2e  # noqa: E402

# (fixed wait in ms, bound text, keys)
RUNS = [(50, "0.05", 200), (200, "0.2", 60), (1000, "1", 12)]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def summary(signed):
    errors = [abs(e) for e in signed]
    return (f"{statistics.median(errors):7.3f} {percentile(errors, 99):7.3f} {max(errors):7.3f}"
            f" {statistics.median(signed):+8.3f}   (n={len(errors)})")


def tippomat_waits(app, receiver, wait, text, keys):
    app.set_bound("Text1", text)
    app.set_bound("Text2", text)
    app.click("Command2")
    mark = receiver.mark()
    receiver.focus()
    e2e.wait_until(lambda: len(receiver.chars(mark)) >= keys + 1, keys * wait / 1000 * 2 + 10,
                   f"{keys} keys")
    app.click("Command2")
    # The first key after the click that moved the focus may be one that was
    # typed before it: skip it.
    chars = receiver.chars(mark)[1:keys + 1]
    return [g - wait for g in e2e.gaps(chars)]


def xdotool_waits(receiver, wait, keys):
    receiver.focus()
    mark = receiver.mark()
    e2e.xdo("key", "--delay", wait, "--repeat", keys, "b")
    time.sleep(0.3)
    chars = receiver.chars(mark)
    return [g - wait for g in e2e.gaps(chars)]


def main():
    receiver = e2e.Receiver()
    app = e2e.App()
    try:
        app.choose_key("a")
        print("Waits between keys under Wine: absolute error against the wait, in ms")
        print(f"{'wait':>6}  {'source':<9} {'median':>7} {'p99':>7} {'max':>7} {'signed':>8}")
        for wait, text, keys in RUNS:
            ours = tippomat_waits(app, receiver, wait, text, keys)
            anchor = xdotool_waits(receiver, wait, min(keys, 60))
            print(f"{wait:>6}  {'Tippomat':<9} {summary(ours)}")
            print(f"{wait:>6}  {'xdotool':<9} {summary(anchor)}", flush=True)
    finally:
        app.stop()
        receiver.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())

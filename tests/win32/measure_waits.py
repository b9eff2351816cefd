#!/usr/bin/env python3
"""Measures the waits between the keys Tippomat types under Wine, against
xdotool typing into the same receiver in the same run, and against other
builds of Tippomat given on the command line.

Usage: measure_waits.py BUILD_DIR [--build NAME=EXE]... [--rounds N] [--raw FILE]
(run by `script/bench wine` through bench/keystrokes/wine.sh, which prepares
Xvfb and a fresh Wine prefix, and passes the build before the key hold)

For each fixed wait (two identical bound texts) each Tippomat, a fresh
process each time, types into key_receiver.exe, which stamps every WM_CHAR
on the performance counter; the error of a wait is the time between two keys
minus the fixed wait. Then `xdotool key --delay D` types into the same
receiver. The builds and xdotool take turns, round after round, so that what
else the machine does meets them alike. Prints one row per wait and source:
the number of waits, the median, 99th percentile and largest absolute error
in milliseconds, how many waits were more than 10 ms off, and the median of
the signed error (above 0: late). With --raw, every error also goes to FILE,
one JSON object per run.
"""

import argparse
import json
import pathlib
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import e2e_test as e2e  # noqa: E402

# (fixed wait in ms, bound text, keys per round and source)
RUNS = [(50, "0.05", 200), (200, "0.2", 200), (1000, "1", 40)]
OFF_MS = 10


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def summary(signed):
    errors = [abs(e) for e in signed]
    off = sum(1 for e in errors if e > OFF_MS)
    return (f"{len(errors):5d} {statistics.median(errors):7.3f} {percentile(errors, 99):7.3f}"
            f" {max(errors):7.3f} {off:4d} {statistics.median(signed):+8.3f}")


def tippomat_waits(exe, receiver, wait, text, keys):
    app = e2e.App(exe)
    try:
        app.choose_key("a")
        app.set_bound("Text1", text)
        app.set_bound("Text2", text)
        app.click("Command2")
        mark = receiver.mark()
        receiver.focus()
        e2e.wait_until(lambda: len(receiver.chars(mark)) >= keys + 1, keys * wait / 1000 * 2 + 10,
                       f"{keys} keys")
        app.click("Command2")
    finally:
        app.stop()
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
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--build", action="append", default=[], metavar="NAME=EXE",
                        help="another build of tippomat.exe to measure in turn")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--raw", type=pathlib.Path)
    args = parser.parse_args()
    builds = [("Tippomat", e2e.EXE)]
    for named in args.build:
        name, exe = named.split("=", 1)
        builds.append((name, pathlib.Path(exe).resolve()))
    raw = args.raw.open("w") if args.raw else None

    receiver = e2e.Receiver()
    try:
        print("Waits between keys under Wine: absolute error against the wait, in ms")
        print(f"{'wait':>6}  {'source':<18} {'n':>5} {'median':>7} {'p99':>7} {'max':>7}"
              f" {'>' + str(OFF_MS):>4} {'signed':>8}")
        for wait, text, keys in RUNS:
            errors = {name: [] for name, _ in builds}
            errors["xdotool"] = []
            for round_ in range(args.rounds):
                runs = [(name, lambda exe=exe: tippomat_waits(exe, receiver, wait, text, keys))
                        for name, exe in builds]
                runs.append(("xdotool", lambda: xdotool_waits(receiver, wait, keys + 1)))
                for name, measure in runs:
                    waits = measure()
                    errors[name] += waits
                    if raw:
                        raw.write(json.dumps({"wait": wait, "source": name, "round": round_,
                                              "load": open("/proc/loadavg").read().split()[:3],
                                              "errors": waits}) + "\n")
                        raw.flush()
            for name, waits in errors.items():
                print(f"{wait:>6}  {name:<18} {summary(waits)}", flush=True)
    finally:
        receiver.stop()
        if raw:
            raw.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Measures how many of the keys Tippomat holds down under Wine a game sees
that looks at the keyboard once per frame, against xdotool's keys into the
same receiver in the same run.

Usage: measure_sampling.py BUILD_DIR   (run by `script/bench wine` through
bench/keystrokes/wine.sh, which prepares Xvfb and a fresh Wine prefix)

Two samplers read GetAsyncKeyState 60 times a second (key_state_sampler.exe):
one as Windows answers it (six threads in turn, which Wine always answers
anew), one on a single thread, as a game under Wine sees the keys through
Wine's 50 ms view of the keys that are up. For each layout and wait,
Tippomat types z into key_receiver.exe; a press counts as seen when a frame
found the key down. Presses during which a sampler was held up (a frame more
than 25 ms late) are left out of its share. Prints one row per layout, tool
and wait: presses, then per sampler the presses looked at and seen.
"""

import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import e2e_test as e2e  # noqa: E402

# (bound text, keys)
RUNS = [("0.05", 100), ("0.1", 100), ("0.2", 50), ("1", 15)]
XDOTOOL_DELAY, XDOTOOL_KEYS = 200, 50


def row(layout, source, wait, presses, counts):
    cells = " ".join(f"{seen:>4} {looked:>4}" for looked, seen in counts)
    print(f"{layout:<3} {source:<9} {wait:>6} {len(presses):>5} {cells}", flush=True)


def main():
    print("Keys seen by a sampler at 60 frames a second: layout, tool, wait (ms), presses,")
    print("then seen and looked at for the sampler as on Windows and for one thread under Wine")
    for layout in ["us", "de"]:
        e2e.run("setxkbmap", layout)
        receiver = app = fresh = one_thread = None
        try:
            receiver, app = e2e.Receiver(), e2e.App()
            fresh, one_thread = e2e.KeyState(), e2e.KeyState("--one-thread")
            app.choose_key("z")
            for bound, keys in RUNS:
                presses, counts, _ = e2e.sample_tippomat(app, receiver, [fresh, one_thread], bound, keys)
                row(layout, "Tippomat", round(float(bound) * 1000), presses, counts)
            presses, counts = e2e.sample_xdotool(receiver, [fresh, one_thread], XDOTOOL_DELAY, XDOTOOL_KEYS)
            row(layout, "xdotool", XDOTOOL_DELAY, presses, counts)
        finally:
            for process in (app, receiver, fresh, one_thread):
                if process is not None:
                    process.stop()
            subprocess.run(["setxkbmap", "us"], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())

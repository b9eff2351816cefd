#!/usr/bin/env python3
"""The user's Shift and Ctrl racing Tippomat's keys, as a user would: while
Tippomat types a at waits of 1 to 2 ms into key_receiver.exe, Shift and Ctrl
go down and up 600 times in random order and at random moments (0 to 10 ms
apart, both held at once now and then), F6 stops the cycle at a random
moment in the middle of them (once the user's keys are over, F6 again if a
held modifier kept the first from counting as F6), and half a second later a
process that has never asked before reads which keys are down. Prints one
line per run, then how many runs left a key down.

Usage: modifier_race.py BUILD_DIR [RUNS]   (default 10; in a desktop session
of tests/support/desktop-session, as e2e_test.py runs)
"""

import random
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import e2e_test as e2e  # noqa: E402


def user_keys(rnd):
    """xdotool's arguments: Shift and Ctrl down and up 600 times, every key
    left up at the end."""
    held, args = set(), []
    for _ in range(600):
        key = rnd.choice(["shift", "ctrl"])
        args += ["keyup" if key in held else "keydown", key, "sleep", f"{rnd.random() * 0.01:.3f}"]
        held ^= {key}
    for key in sorted(held):
        args += ["keyup", key]
    return args


def one_run(receiver, seed):
    app = e2e.App()
    try:
        app.choose_key("a")
        app.set_bound("Text1", "0.001")
        app.set_bound("Text2", "0.002")
        app.click("Command2")
        mark = receiver.mark()
        receiver.focus()
        e2e.wait_until(lambda: len(receiver.chars(mark)) >= 20, 5, "keys of the cycle")
        rnd = random.Random(seed)
        user = subprocess.Popen(["xdotool", *user_keys(rnd)])
        time.sleep(rnd.uniform(1.0, 2.5))
        e2e.xdo("key", "F6")
        user.wait(60)
        if app.text("Command2") != "Start":
            e2e.xdo("key", "F6")
        e2e.wait_until(lambda: app.text("Command2") == "Start", 10, "the stop by F6")
        time.sleep(0.5)
        return len(receiver.chars(mark)), e2e.keys_down_in_a_fresh_process()
    finally:
        app.stop()
        time.sleep(0.3)


def main():
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    receiver = e2e.Receiver()
    left_down = 0
    try:
        for run in range(runs):
            typed, down = one_run(receiver, run)
            left_down += 1 if down else 0
            print(f"run {run + 1}: {typed} keys typed, down afterwards: {sorted(down) or 'none'}", flush=True)
    finally:
        receiver.stop()
    print(f"{left_down} of {runs} runs left a key down")
    return 1 if left_down else 0


if __name__ == "__main__":
    sys.exit(main())

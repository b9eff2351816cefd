#!/usr/bin/env python3
"""Runs bench/keystrokes/press_call_cost.exe with key_receiver.exe in the
foreground: what the calls around one keystroke cost under Wine, outside
Tippomat (see the program's comment).

Usage: measure_press_calls.py BUILD_DIR PROGRAM [KEYS [PERIOD_MS]]
(run by `script/bench wine` through bench/keystrokes/wine.sh, which prepares
Xvfb and a fresh Wine prefix). Prints the program's tables, and how many of
its keys the receiver got.
"""

import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import e2e_test as e2e  # noqa: E402


def main():
    program, args = sys.argv[2], sys.argv[3:]
    receiver = e2e.Receiver()
    try:
        receiver.focus()
        result = subprocess.run(["wine", program, *args], capture_output=True, text=True,
                                timeout=1800)
        print(result.stdout, end="")
        time.sleep(0.3)
        print(f"\nkeys received: {len(receiver.chars())}")
        return result.returncode
    finally:
        receiver.stop()


if __name__ == "__main__":
    sys.exit(main())

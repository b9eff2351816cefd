#!/usr/bin/env bash
# The keystroke path costs nothing at launch: its own connection to the X
# server opens at the first Start (one more socket in the process), not
# before, and a later Start reuses it.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
start_receiver
start_app

sockets() { find "/proc/$APP_PID/fd" -lname 'socket:*' | wc -l; }

at_launch=$(sockets)
choose_key x
check "no connection of its own before Start" test "$(sockets)" -eq "$at_launch"
from=$(record_lines)
click Command2
focus_receiver
check "the key arrives" wait_keys "$from" 1 4
click Command2
check "one connection more after the first Start" test "$(sockets)" -eq $((at_launch + 1))
click Command2
click Command2
check "the second Start reuses it" test "$(sockets)" -eq $((at_launch + 1))
finish

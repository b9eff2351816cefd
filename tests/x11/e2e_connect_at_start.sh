#!/usr/bin/env bash
# The keystroke path and the F6 grab cost nothing at launch: each opens its
# own connection to the X server at the first Start, and the keystroke path
# starts its key guard then, with a link to it (three more sockets in the
# process, one child), not before; a later Start reuses them.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
start_receiver
start_app

sockets() { find "/proc/$APP_PID/fd" -lname 'socket:*' | wc -l; }
children() { children_of "$APP_PID"; }

at_launch=$(sockets)
choose_key x
check "no connection of its own before Start" test "$(sockets)" -eq "$at_launch"
check "no key guard before Start" test -z "$(children)"
from=$(record_lines)
click Command2
focus_receiver
check "the key arrives" wait_keys "$from" 1 4
click Command2
check "two connections and the guard's link more after the first Start" test "$(sockets)" -eq $((at_launch + 3))
guard=$(children)
check "the key guard runs" grep -q tippomat-keyguard "/proc/${guard:-0}/cmdline"
click Command2
click Command2
check "the second Start reuses them" test "$(sockets)" -eq $((at_launch + 3)) -a "$(children)" = "$guard"
finish

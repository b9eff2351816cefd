#!/usr/bin/env bash
# A Wayland session whose compositor offers neither a virtual keyboard nor
# the RemoteDesktop portal: nothing is said at launch; at the first Start the
# keys take XTest through the X server, and a notice says that they reach X11
# windows only. The keys then arrive in an X11 window. (Xvfb stands in for
# XWayland; WAYLAND_DISPLAY names no compositor, and the session bus has no
# portal.)
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
start_receiver
start_app WAYLAND_DISPLAY=tippomat-no-compositor XDG_SESSION_TYPE=wayland \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

sleep 0.5
check "no notice at launch" test -z "$(message_box_wid)"
choose_key a
set_field Text1 0.3
set_field Text2 0.3
click Command2
expect_message_box notice "the notice says the keys reach X11 windows only" "nur Fenster von X11-Programmen"
close_message_box
from=$(record_lines)
focus_receiver
check "the keys arrive in the X11 window" wait_keys "$from" 3 3
check "they are a" all_keys_are a < <(keys_from "$from")
click Command2
sleep 0.2
log "the second Start says nothing more"
click Command2
sleep 0.5
check "no second notice" test -z "$(message_box_wid)"
click Command2
finish

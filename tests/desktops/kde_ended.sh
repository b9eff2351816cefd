#!/usr/bin/env bash
# Real KDE Plasma: during a run the user ends the remote control with the
# "End" action of the portal backend's item in the system tray: a message
# says the desktop ended it, the caption is "Start", no more keys. The next
# Start gets a new session and types again.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app kde

set_field Text1 0.3
set_field Text2 0.3
choose_key b
from=$(record_lines)
click Command2
focus_receiver
check "keys arrive" wait_keys "$from" 2 10

log "the user ends the remote control from the tray"
check "the tray item's End" test "$(user EndSessions | awk '/int32/ {print $2}')" -ge 1
expect_ended_by_the_desktop

log "Start again: a new session, the keys come again"
from=$(record_lines)
click Command2
focus_receiver
check "keys arrive again" wait_keys "$from" 2 10
check "they are b" all_keys_are b < <(keys_from "$from")
click Command2
finish

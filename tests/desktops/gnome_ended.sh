#!/usr/bin/env bash
# Real GNOME: during a run the user stops the remote control with the shell's
# sharing indicator in the top bar: a message says the desktop ended it, the
# caption is "Start", no more keys. The next Start asks the desktop anew and
# types again.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app gnome

set_field Text1 0.3
set_field Text2 0.3
choose_key b

# share_after_start: Start, the user allows it, the receiver gets the focus.
share_after_start() {
    click Command2
    check "the desktop asks, the user shares" answer_gnome_dialog share
    focus_receiver
}

from=$(record_lines)
share_after_start
check "keys arrive" wait_keys "$from" 2 10

log "the user clicks the sharing indicator"
click_sharing_indicator
expect_ended_by_the_desktop

log "Start again: the desktop asks again, the keys come again"
from=$(record_lines)
share_after_start
check "keys arrive again" wait_keys "$from" 2 10
check "they are b" all_keys_are b < <(keys_from "$from")
click Command2
finish

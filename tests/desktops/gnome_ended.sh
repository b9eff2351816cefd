#!/usr/bin/env bash
# Real GNOME: during a run the user stops the remote control with the shell's
# sharing indicator in the top bar: a message says the desktop ended it, the
# caption is "Start", no more keys. The next Start asks the desktop anew and
# types again.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_gnome us
start_receiver
find_receiver
start_app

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
ended=$(record_lines)
box=$(wait_message_box) || box=
check "a message box appears" test -n "$box"
if [ -n "$box" ]; then
    settled_screenshot ended
    text=$(message_box_text "$box")
    echo "message: $text"
    check "it says the desktop ended the remote control" grep -q "vom Desktop beendet" <<<"$text"
    check "it says what to do" grep -q "erneut auf „Start“ klicken" <<<"$text"
    close_message_box "$box"
fi
check "the button reads Start again" caption_is Start
sleep 1
check "no key after the end" test "$(keys_from "$ended" | wc -l)" -eq 0

log "Start again: the desktop asks again, the keys come again"
from=$(record_lines)
share_after_start
check "keys arrive again" wait_keys "$from" 2 10
check "they are b" eval 'keys_from "$from" | all_keys_are b'
click Command2
finish

#!/usr/bin/env bash
# Real GNOME: the user cancels the desktop's dialog: a message says that the
# remote control was not allowed, the caption is "Start" again and nothing is
# typed. Three times in a row, each Start asking anew.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_gnome us
start_receiver
find_receiver
start_app

set_field Text1 0.3
set_field Text2 0.3
choose_key a
from=$(record_lines)
for run in 1 2 3; do
    log "Start, then Cancel ($run)"
    click Command2
    check "the desktop asks, the user cancels" answer_gnome_dialog cancel
    box=$(wait_message_box) || box=
    check "a message box appears" test -n "$box"
    [ -n "$box" ] || continue
    [ "$run" != 1 ] || settled_screenshot refused
    text=$(message_box_text "$box")
    echo "message: $text"
    check "it says the remote control was not allowed" grep -q "nicht erlaubt" <<<"$text"
    check "it says what to do" grep -q "erneut auf „Start“ klicken" <<<"$text"
    close_message_box "$box"
    check "the button reads Start again" caption_is Start
done
sleep 1
check "no key at all" test "$(keys_from "$from" | wc -l)" -eq 0
finish

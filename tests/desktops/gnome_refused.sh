#!/usr/bin/env bash
# Real GNOME: the user cancels the desktop's dialog: a message says that the
# remote control was not allowed, the caption is "Start" again and nothing is
# typed. Three times in a row, each Start asking anew.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app gnome

set_field Text1 0.3
set_field Text2 0.3
choose_key a
from=$(record_lines)
for run in 1 2 3; do
    log "Start, then Cancel ($run)"
    click Command2
    check "the desktop asks, the user cancels" answer_gnome_dialog cancel
    expect_message_box "refused-$run" \
        "it says the remote control was not allowed" "nicht erlaubt" \
        "it says what to do" 'erneut auf „Start“ klicken'
    [ -n "$BOX" ] || continue
    close_message_box
    check "the button reads Start again" caption_is Start
done
sleep 1
check "no key at all" test "$(keys_from "$from" | wc -l)" -eq 0
finish

#!/usr/bin/env bash
# Real GNOME: Ctrl+Z, SIGSTOP and SIGKILL while the portal holds a key down
# (hold_signals_steps.sh). GNOME lets a session's keys up when the session
# ends, and the portal ends it when its bus connection goes: at SIGKILL with
# Tippomat, at SIGSTOP when the key guard hangs the connection up. Once
# continued, Tippomat says so and stops; the next Start asks again.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_gnome us
start_receiver
find_receiver
start_app --job
# A Start asks when no session runs; the session is kept after "Stopp".
SHARED=
after_start() {
    [ -z "$SHARED" ] || return 0
    SHARED=yes
    answer_gnome_dialog share
}
after_guard_stop() {
    local ended
    ended=$(record_lines)
    expect_message_box --within 5 hung-up \
        "it says Tippomat was stopped with a key down" "war angehalten, während es eine Taste gedrückt hielt" \
        "and that its key guard ended the remote control" "Tastenwächter die Fernsteuerung beendet"
    close_message_box
    check "the button reads Start" wait_for 5 caption_is Start
    sleep 1
    check "no key after the end" test "$(keys_from "$ended" | wc -l)" -eq 0
    SHARED=  # the next Start asks again
}
source "$(dirname "${BASH_SOURCE[0]}")/hold_signals_steps.sh"
finish

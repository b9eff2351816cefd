#!/usr/bin/env bash
# Real GNOME: the question withdrawn while the desktop's dialog asks. The
# dialog lies over Tippomat's window (it belongs to it) and takes the
# keyboard, so the user reaches "Stopp" as a screen reader does (its
# accessible action), and the window closes as at the end of the session
# (SIGTERM; the top bar's "Quit" would close the dialog, a refusal). F6,
# typed while the dialog has the keyboard, withdraws the question too: GNOME
# 43 has no global shortcuts, F6 is grabbed on XWayland, and the dialog,
# belonging to Tippomat's X11 window, is an X11 window itself. Each time the
# dialog goes, and no key is ever typed, even when the user still shares.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app gnome

set_field Text1 0.3
set_field Text2 0.3
choose_key a
from=$(record_lines)

# Where the dialog stayed, the user shares anyway; then the keys would have
# time to come.
share_anyway_and_wait() {
    if gnome_dialog_shown; then
        log "the dialog stayed: the user shares anyway"
        share_by_pointer
    fi
    focus_receiver
    sleep 2
}

log "\"Stopp\" while the desktop asks"
click Command2
check "the desktop asks" wait_for 20 gnome_dialog_shown
check "the top bar names Tippomat, to whose window the dialog belongs" shown gnome-shell Tippomat
check "Stopp, pressed as a screen reader presses it" user_acts Tippomat Stopp Press
check "the dialog goes" wait_for 10 gnome_dialog_gone
check "the button reads Start" caption_is Start
share_anyway_and_wait
check "no key after the question was withdrawn" test "$(keys_from "$from" | wc -l)" -eq 0

log "F6 while the desktop asks"
click Command2
check "the desktop asks again" wait_for 20 gnome_dialog_shown
check "the tooltip promises F6 where an X11 window has the focus" \
    test "$(user Description string:Tippomat string:Stopp | sed -n 's/^ *string "\(.*\)"$/\1/p')" = \
    "Stopp – auch mit F6, solange ein X11-Fenster den Fokus hat (auch dieses)"
wait_for 1 gnome_dialog_focused || click_gnome_dialog
check "the dialog has the keyboard" wait_for 5 gnome_dialog_focused
press F6
check "the dialog goes" wait_for 10 gnome_dialog_gone
check "the button reads Start" caption_is Start
share_anyway_and_wait
check "no key after the question was withdrawn" test "$(keys_from "$from" | wc -l)" -eq 0

log "the window closed while the desktop asks"
click Command2
check "the desktop asks again" wait_for 20 gnome_dialog_shown
kill -TERM "$APP_PID"
check "Tippomat ends" wait_for 10 eval '! app_running'
check "the dialog goes" wait_for 10 gnome_dialog_gone
screenshot closed
share_anyway_and_wait
check "no key ever" test "$(keys_from "$from" | wc -l)" -eq 0
finish

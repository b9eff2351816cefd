#!/usr/bin/env bash
# Real GNOME: the first Start asks the user in the desktop's dialog; the user
# turns on "Allow remote interaction" and shares; the keys arrive in the
# native Wayland window that has the focus (the tests' receiver, then a GTK
# text window); none after "Stopp".
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app gnome
screenshot window

set_field Text1 0.3
set_field Text2 0.3
choose_key a
from=$(record_lines)
click Command2
check "the desktop asks: its dialog shows" wait_for 20 gnome_dialog_shown
check "the top bar names Tippomat, to whose window the dialog belongs" shown gnome-shell Tippomat
settled_screenshot dialog
check "the button reads Stopp while the desktop asks" caption_is Stopp
sleep 1
check "no key before the user allowed it" test "$(keys_from "$from" | wc -l)" -eq 0

log "the user allows remote interaction and shares"
check "the dialog goes with the answer" answer_gnome_dialog share
focus_receiver
check "keys arrive in the Wayland window" wait_keys "$from" 3 10
check "they are a" all_keys_are a < <(keys_from "$from")

log "a text window of GNOME's own toolkit opens and takes the focus: the keys go there"
start_text_window Notizen
# shellcheck disable=SC2016 # expanded by eval at each try
check "they show in it" wait_for 10 eval '[ "$(text_window_text | tr -cd a | wc -c)" -ge 3 ]'
settled_screenshot running

log "Stopp"
click Command2
sleep 0.4  # a key already on its way
stopped=$(record_lines)
check "the button reads Start" caption_is Start
sleep 1.5
text=$(text_window_text)
check "no key after Stopp" test "$(keys_from "$stopped" | wc -l)" -eq 0
check "none in the text window either" test "$(text_window_text)" = "$text"

log "stopped: the session stays for the next Start of the run"
user CloseKeyboard >/dev/null  # the test's own keyboard leaves the shell's indicator to Tippomat
check "the shell still shows remote control" wait_for 5 shown gnome-shell "Stop Screen Sharing"
screenshot stopped
from=$(record_lines)
click Command2
focus_receiver
check "Start again types at once, nobody asked" wait_keys "$from" 2 5
check "no dialog came" gnome_dialog_gone
click Command2

log "the window closed: the session ends with it"
focus_app
press alt+F4
check "Tippomat ends" wait_for 10 eval '! app_running'
user CloseKeyboard >/dev/null
check "the shell no longer shows remote control" wait_for 15 eval '! shown gnome-shell "Stop Screen Sharing"'
screenshot closed
finish

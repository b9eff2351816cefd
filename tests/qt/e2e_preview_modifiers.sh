#!/usr/bin/env bash
# The key preview sees typed characters only: with the capture armed, Alt+Q,
# Ctrl+Q and Super+Q choose nothing, as on Windows; Q, Shift+Q and a digit
# typed with AltGr are chosen as before. The keys still reach the focused
# control: Ctrl+A selects a field's text.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
setxkbmap us
start_app

label() { pointer_to 5 5; settled_pixels Label1; }

log "what the label shows for the keys chosen the ordinary way"
choose_key q
label_q=$(label)
choose_key Q
label_Q=$(label)
check "q and Q both show 'Q'" test "$label_q" = "$label_Q"
choose_key 1
label_1=$(label)
focus_app
click Command1
prompt=$(label)
check "the prompt differs from 'Q' and '1'" test "$prompt" != "$label_q" -a "$prompt" != "$label_1"

log "Alt+Q, Ctrl+Q and Super+Q with the capture armed"
for combination in alt+q ctrl+q super+q alt+1 ctrl+1; do
    press "$combination"
    check "$combination chooses nothing" test "$(label)" = "$prompt"
done
screenshot armed-after-shortcuts
press q
check "then q is chosen" test "$(label)" = "$label_q"

log "AltGr types the digits of the Lithuanian layout: AltGr+ą is 1"
setxkbmap lt
focus_app
click Command1
check "armed" test "$(label)" = "$prompt"
xdotool keydown ISO_Level3_Shift key aogonek keyup ISO_Level3_Shift
check "AltGr+ą chooses 1" test "$(label)" = "$label_1"
screenshot altgr-digit-chosen
setxkbmap us

log "Ctrl+A still reaches the focused field while armed"
focus_app
click Command1
click Text1
press End ctrl+a BackSpace
check "the field was selected and cleared" test -z "$(read_field Text1)"
check "the capture is still armed" test "$(label)" = "$prompt"
finish

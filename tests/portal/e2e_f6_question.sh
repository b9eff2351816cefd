#!/usr/bin/env bash
# A portal without global shortcuts (GNOME 43, wlroots): F6 is grabbed on the
# X server as on X11, and taken already while the desktop asks whether the
# keys may go. F6 then withdraws the question as "Stopp" does (the dialog's
# request is closed, then the session), and nothing is typed whatever the
# user answers afterwards. Once the keys go, F6 stops the cycle as before.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
start_desktop
start_stand_in --dialog-seconds 4  # the user reads the dialog, then allows it
start_wayland_receiver
start_xvfb
start_portal_app

set_field Text1 0.4
set_field Text2 0.4
choose_key a
start_pixels=$(button_pixels)

calls_from() { awk -v from="$1" -v m="$2" 'NR >= from && $2 == m' "$PORTAL_LOG"; }
log_lines() { echo $(($(wc -l <"$PORTAL_LOG") + 1)); }
asked() { [ "$(calls_from "$1" Start | wc -l)" -ge 1 ]; }
closed_in_order() {  # closed_in_order FROM: Request.Close, then the session's Close
    local kinds
    kinds=$(awk -v from="$1" 'NR >= from && ($2 == "request-close" || $2 == "session-close") {print $2}' "$PORTAL_LOG" | tr '\n' ' ')
    [ "$kinds" = "request-close session-close " ]
}

log "F6 while the desktop asks"
mark=$(log_lines)
from=$(record_lines)
click Command2
check "the desktop is asked" wait_for 5 asked "$mark"
check "... and has no global shortcuts" test "$(calls_from "$mark" shortcuts-CreateSession | wc -l)" -eq 0
check "the button reads Stopp" test "$(button_pixels)" != "$start_pixels"
focus_app
press F6
check "the button reads Start" test "$(button_pixels)" = "$start_pixels"
check "the question is withdrawn, then the session closed" wait_for 3 closed_in_order "$mark"
screenshot withdrawn-by-f6
# shellcheck disable=SC2016 # expanded by eval at each try
check "the user answers the dialog that went" wait_for 8 eval '[ "$(calls_from "$mark" withdrawn-answer | wc -l)" -eq 1 ]'
check "... which was no longer there to allow anything" test "$(calls_from "$mark" granted | wc -l)" -eq 0
sleep 1
check "no key ever arrives" test "$(keys_from "$from" | wc -l)" -eq 0
check "none was sent" test "$(portal_calls NotifyKeyboardKeysym | wc -l)" -eq 0

log "allowed, the keys go; F6 stops them"
mark=$(log_lines)
from=$(record_lines)
click Command2
# shellcheck disable=SC2016 # expanded by eval at each try
check "the user allows it" wait_for 8 eval '[ "$(calls_from "$mark" granted | wc -l)" -eq 1 ]'
check "keys arrive" wait_keys "$from" 2 5
press F6
check "F6 stops the cycle" test "$(button_pixels)" = "$start_pixels"
sleep 0.4  # a key already on its way
stopped=$(record_lines)
sleep 1.2
check "no key after F6" test "$(keys_from "$stopped" | wc -l)" -eq 0
finish

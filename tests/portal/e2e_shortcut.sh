#!/usr/bin/env bash
# A desktop with the GlobalShortcuts portal as GNOME 48 has it: at the first
# Start it asks the user in a dialog whether Tippomat may have F6 from every
# window. The cycle waits for the answer (the window live: the button reads
# "Stopp", the fields can be edited), the first key one wait after it.
# - Yes: F6 pressed on the desktop stops the cycle; the next Start asks
#   nothing (the desktop remembers); every stop closes the portal session,
#   which gives the key back.
# - "Stopp" while the dialog asks withdraws the question: nothing is typed.
# - No: the cycle runs all the same, and nothing is bound.
# The tooltip of "Stopp" says each (screenshots).
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
start_desktop
start_stand_in --global-shortcuts --shortcuts-dialog-seconds 4
start_wayland_receiver
start_xvfb

calls_from() { awk -v from="$1" -v m="$2" 'NR >= from && $2 == m' "$PORTAL_LOG"; }
log_lines() { echo $(($(wc -l <"$PORTAL_LOG") + 1)); }
# The user presses the bound shortcut; prints how many sessions had it.
press_shortcut() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        org.tippomat.PortalStandIn.Control.PressShortcut | awk '/uint32/ {print $2}'
}
# The user's answer to the desktop's dialog from now on (yes or no) and how
# long it takes; the desktop forgets what the user allowed before.
dialog_answers() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        org.tippomat.PortalStandIn.Control.ShortcutsDialog "string:$1" "double:$2" >/dev/null
}
# The portal calls from line N of the stand-in's log on, of one kind, counted.
count_from() { calls_from "$1" "$2" | wc -l; }
# shellcheck disable=SC2317 # called through wait_for
logged() { [ "$(count_from "$1" "$2")" -ge 1 ]; }
tooltip_shot() {  # tooltip_shot NAME: the tooltip of the start button, photographed
    hover_control Command2
    check "a tooltip shows on the start button" test -n "$(tooltip_wid)"
    screenshot "$1"
    pointer_to 5 5
}

log "the user allows F6 (after 4 s)"
start_portal_app
set_field Text1 0.4
set_field Text2 0.4
choose_key a
start_pixels=$(button_pixels)
mark=$(log_lines)
from=$(record_lines)
click Command2
check "the desktop asks about F6" wait_for 5 logged "$mark" shortcuts-dialog
binding=$(calls_from "$mark" BindShortcuts)
echo "$binding"
check "... for the shortcut stop, F6 preferred, as Tippomat anhalten" \
    grep -q " stop:'Tippomat anhalten':F6\$" <<<"$binding"
check "... over Tippomat's window" grep -q " parent=x11:$(printf '%x' "$APP_WID") " <<<"$binding"
check "... naming the program" grep -q "Register org.tippomat.tippomat" "$PORTAL_LOG"
asking_pixels=$(button_pixels)
check "the button reads Stopp while the desktop asks" test "$asking_pixels" != "$start_pixels"
set_field Text2 0.5
check "Text2 can be edited meanwhile" test "$(read_field Text2)" = "0.5"
tooltip_shot tooltip-asking
check "... still asking meanwhile" test "$(count_from "$mark" shortcuts-allowed)" -eq 0
check "the user allows it" wait_for 5 logged "$mark" shortcuts-allowed
allowed=$(calls_from "$mark" shortcuts-bound | awk '{print $1}')
check "keys arrive" wait_keys "$from" 2 5
check "none before the answer" test "$(keys_from "$from" | awk -v t="$allowed" '$1 < t' | wc -l)" -eq 0
first=$(keys_from "$from" | awk 'NR == 1 {print $1}')
echo "allowed at $allowed, first key at $first (ns)"
check "the first key one wait (0.4 to 0.5 s) after the answer" \
    awk -v d="$((first - allowed))" 'BEGIN {exit !(d >= 390e6 && d < 950e6)}'
tooltip_shot tooltip-allowed
check "the desktop's F6 stops the cycle" test "$(press_shortcut)" -eq 1
check "the button reads Start" test "$(button_pixels)" = "$start_pixels"
sleep 0.4  # a key already on its way
stopped=$(record_lines)
sleep 1.2
check "no key after F6" test "$(keys_from "$stopped" | wc -l)" -eq 0
check "the stop closed the shortcuts session" test "$(calls_from "$mark" shortcuts-session-close | wc -l)" -eq 1
check "nothing is bound now" test "$(press_shortcut)" -eq 0

log "the next Start asks nothing about F6"
mark=$(log_lines)
from=$(record_lines)
click Command2
check "keys arrive" wait_keys "$from" 2 5
check "bound again without a dialog" test "$(calls_from "$mark" shortcuts-bound | wc -l)$(calls_from "$mark" shortcuts-dialog | wc -l)" = 10
check "F6 stops again" test "$(press_shortcut)" -eq 1
check "the button reads Start" test "$(button_pixels)" = "$start_pixels"
stop_app

log "Stopp while the desktop asks about F6"
dialog_answers yes 3
start_portal_app
set_field Text1 0.3
set_field Text2 0.3
choose_key a
mark=$(log_lines)
from=$(record_lines)
click Command2
check "the desktop asks about F6" wait_for 5 logged "$mark" shortcuts-dialog
click Command2
check "the button reads Start at once" test "$(button_pixels)" = "$start_pixels"
check "the question is withdrawn" wait_for 3 logged "$mark" request-close
check "... and its session closed" wait_for 3 logged "$mark" shortcuts-session-close
check "the user answers the dialog that went" wait_for 5 logged "$mark" shortcuts-withdrawn-answer
sleep 1
check "no key ever arrives" test "$(keys_from "$from" | wc -l)" -eq 0
stop_app

log "the user refuses F6: the cycle runs without it"
dialog_answers no 1
start_portal_app
set_field Text1 0.3
set_field Text2 0.3
choose_key a
mark=$(log_lines)
from=$(record_lines)
click Command2
check "the user refuses" wait_for 5 logged "$mark" shortcuts-refused
check "keys arrive all the same" wait_keys "$from" 3 5
check "nothing is bound" test "$(press_shortcut)" -eq 0
check "the refused session is closed" wait_for 3 logged "$mark" shortcuts-session-close
tooltip_shot tooltip-refused
check "the cycle still runs" test "$(button_pixels)" != "$start_pixels"
click Command2
check "Stopp stops it" test "$(button_pixels)" = "$start_pixels"
finish

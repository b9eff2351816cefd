#!/usr/bin/env bash
# The desktop asks at the first Start and the user takes 4 s to allow it.
# Meanwhile the window stays live: it shows "Stopp", its fields can be
# edited. "Stopp" withdraws the question (the dialog's request and the
# session are closed) and nothing is ever typed, although the user allows it
# afterwards; "Stopp" and Start again ask anew, and only the new question's
# answer starts the cycle, the first key one wait after it; closing the
# window while the desktop asks withdraws the question likewise.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
start_desktop
start_stand_in --dialog-seconds 4  # the user reads the dialog, then allows it
start_wayland_receiver
start_xvfb
start_portal_app

set_field Text1 0.5
set_field Text2 0.5
choose_key a
start_pixels=$(button_pixels)
from=$(record_lines)

# The lines of the stand-in's log from line N on, of one kind.
calls_from() { awk -v from="$1" -v m="$2" 'NR >= from && $2 == m' "$PORTAL_LOG"; }
log_lines() { echo $(($(wc -l <"$PORTAL_LOG") + 1)); }
asked() { [ "$(calls_from "$1" Start | wc -l)" -ge 1 ]; }
# The kinds of the entries from line N on that close something, in order.
closed_in_order() {  # closed_in_order FROM: Request.Close, then the session's Close
    local kinds
    kinds=$(awk -v from="$1" 'NR >= from && ($2 == "request-close" || $2 == "session-close") {print $2}' "$PORTAL_LOG" | tr '\n' ' ')
    [ "$kinds" = "request-close session-close " ]
}
# From line N on, the last key sent is a release and the session's Close
# comes after it.
released_then_closed() {
    local last
    last=$(awk -v from="$1" 'NR >= from && ($2 == "NotifyKeyboardKeysym" || $2 == "session-close") {print $2, $5}' "$PORTAL_LOG" |
        tail -n 2 | tr '\n' '|')
    [ "$last" = "NotifyKeyboardKeysym 0|session-close |" ]
}

log "one click on Stopp while the desktop asks"
mark=$(log_lines)
click Command2
check "the desktop is asked" wait_for 5 asked "$mark"
screenshot asking
asking_pixels=$(button_pixels)
check "the button reads Stopp while the desktop asks" test "$asking_pixels" != "$start_pixels"
check "the question is still open" test "$(calls_from "$mark" withdrawn-answer | wc -l)" -eq 0
click Command2
check "the button reads Start at once" test "$(button_pixels)" = "$start_pixels"
check "the question is withdrawn, then the session closed" wait_for 3 closed_in_order "$mark"
screenshot withdrawn
# shellcheck disable=SC2016 # expanded by eval at each try
check "the user answers the dialog that went" wait_for 8 eval '[ "$(calls_from "$mark" withdrawn-answer | wc -l)" -eq 1 ]'
check "... which was no longer there to allow anything" test "$(calls_from "$mark" granted | wc -l)" -eq 0
sleep 1.5  # more than two waits
check "no key ever arrives" test "$(keys_from "$from" | wc -l)" -eq 0
check "none was sent" test "$(portal_calls NotifyKeyboardKeysym | wc -l)" -eq 0
check "the button still reads Start" test "$(button_pixels)" = "$start_pixels"

log "Stopp and Start again while the desktop asks: only the new question counts"
mark=$(log_lines)
from=$(record_lines)
click Command2
check "the desktop is asked" wait_for 5 asked "$mark"
sleep 1  # the second question's answer comes well after the first one's
click Command2
check "the first question is withdrawn" wait_for 3 closed_in_order "$mark"
second=$(log_lines)
click Command2
check "the desktop is asked anew" wait_for 5 asked "$second"
# shellcheck disable=SC2016 # expanded by eval at each try
check "the first question's answer comes" wait_for 8 eval '[ "$(calls_from "$mark" withdrawn-answer | wc -l)" -eq 1 ]'
withdrawn_at=$(calls_from "$mark" withdrawn-answer | awk '{print $1}')
# shellcheck disable=SC2016 # expanded by eval at each try
check "the second question is allowed" wait_for 8 eval '[ "$(calls_from "$second" granted | wc -l)" -eq 1 ]'
granted=$(calls_from "$second" granted | awk '{print $1}')
check "keys arrive" wait_keys "$from" 3 5
check "they are a" all_keys_are a < <(keys_from "$from")
first=$(keys_from "$from" | awk 'NR == 1 {print $1}')
echo "first question answered at $withdrawn_at, second at $granted, first key at $first (ns)"
check "nothing typed after the first question's answer, before the second's" \
    test "$(keys_from "$from" | awk -v t="$granted" '$1 < t' | wc -l)" -eq 0
# The stand-in logs the answer just before it sends it; the key travels
# through Tippomat, the portal, mutter and the receiver.
check "the first key one wait (0.5 s) after the answer, not two" \
    awk -v d="$((first - granted))" 'BEGIN {exit !(d >= 490e6 && d < 950e6)}'
screenshot running
check "the running button reads Stopp, as while the desktop asked" test "$(button_pixels)" = "$asking_pixels"
click Command2
check "two questions, one session each" test "$(calls_from "$mark" CreateSession | wc -l)" -eq 2
sleep 0.4  # a key already on its way
stopped=$(record_lines)
sleep 1.2
check "no key after Stopp" test "$(keys_from "$stopped" | wc -l)" -eq 0

log "the window closed during the run: the session is closed"
mark=$(log_lines)
click Command2
check "keys arrive again, asking nothing" wait_keys "$(record_lines)" 2 5
"$E2E_BIN/e2e_helper" close "$APP_WID"
check "Tippomat ends" wait_for 10 app_ended
check "the session is closed" test "$(calls_from "$mark" session-close | wc -l)" -eq 1
check "the key let up before" released_then_closed "$mark"

log "the window closed while the desktop asks"
start_portal_app
choose_key a
mark=$(log_lines)
from=$(record_lines)
click Command2
check "the desktop is asked" wait_for 5 asked "$mark"
set_field Text1 0.4
check "Text1 can be edited while the desktop asks" test "$(read_field Text1)" = "0.4"
screenshot asking-edited
check "the question was still open meanwhile" \
    test "$(calls_from "$mark" withdrawn-answer | wc -l)$(calls_from "$mark" granted | wc -l)" = 00
"$E2E_BIN/e2e_helper" close "$APP_WID"
check "Tippomat ends" wait_for 10 app_ended
check "the question is withdrawn, then the session closed" wait_for 3 closed_in_order "$mark"
# shellcheck disable=SC2016 # expanded by eval at each try
check "the user answers the dialog that went" wait_for 8 eval '[ "$(calls_from "$mark" withdrawn-answer | wc -l)" -eq 1 ]'
sleep 1.5
check "no key arrives" test "$(keys_from "$from" | wc -l)" -eq 0
check "none was sent" test "$(calls_from "$mark" NotifyKeyboardKeysym | wc -l)" -eq 0
finish

#!/usr/bin/env bash
# Keys through the portal reach a native Wayland window: a letter, a capital
# letter chosen during the run, a digit after a new Start; none after
# "Stopp". The desktop is asked once per run, at the first Start (the user
# answers after a moment): one session for every Start.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
start_desktop
start_stand_in --dialog-seconds 1.5  # the user takes a moment to allow it
start_wayland_receiver
start_xvfb
start_portal_app
screenshot window

set_field Text1 0.3
set_field Text2 0.3
choose_key a
from=$(record_lines)
click Command2
sleep 0.5
screenshot dialog  # the desktop's dialog would show now; the window still paints
check "the desktop is asked at the first Start" test "$(portal_calls Start | wc -l)" -eq 1
check "no key before the user allowed it" test "$(keys_from "$from" | wc -l)" -eq 0
check "the first keys arrive in the Wayland window" wait_keys "$from" 2 6
granted=$(portal_calls granted | awk '{print $1}')
first=$(keys_from "$from" | awk 'NR == 1 {print $1}')
check "the first key after the user's answer" test "$first" -gt "$granted"
check "they are a" all_keys_are a < <(keys_from "$from")
screenshot running

log "a capital chosen during the run"
choose_key Z
sleep 0.5  # the wait that runs may still end with a
changed=$(record_lines)
check "the new key arrives" wait_keys "$changed" 2 5
check "it is Z" all_keys_are Z < <(keys_from "$changed")

log "Stopp"
click Command2
sleep 0.4  # a key already on its way
stopped=$(record_lines)
sleep 1.5
check "no key after Stopp" test "$(keys_from "$stopped" | wc -l)" -eq 0

log "a digit after a new Start"
choose_key 7
from=$(record_lines)
click Command2
check "the digit arrives" wait_keys "$from" 2 5
check "it is 7" all_keys_are 7 < <(keys_from "$from")
click Command2
sleep 0.4

log "what the desktop was asked"
cat "$PORTAL_LOG"
check "one session for the whole run" test "$(portal_calls CreateSession | wc -l)" -eq 1
check "Tippomat says who it is first: its desktop entry's name" \
    test "$(awk 'NR > 1 {print $2, $3; exit}' "$PORTAL_LOG")" = "Register org.tippomat.tippomat"
parent="'x11:$(printf %x "$APP_WID")'"  # the window's X11 id, as the log quotes it
check "the dialog belongs to its window" grep -qF "parent=dbus.String($parent)" < <(portal_calls Start)
check "one Start, so one question to the user" test "$(portal_calls Start | wc -l)" -eq 1
check "the keyboard only" grep -qF "types=dbus.UInt32(1," < <(portal_calls SelectDevices)
check "no restore token asked for or kept" test "$(grep -c 'restore_token\|persist_mode=dbus.UInt32([12])' "$PORTAL_LOG")" -eq 0
check "each key pressed and released" \
    test "$(portal_calls NotifyKeyboardKeysym | awk '$5 == 1' | wc -l)" -eq "$(portal_calls NotifyKeyboardKeysym | awk '$5 == 0' | wc -l)"
check "keysyms of a, Z and 7" \
    test "$(portal_calls NotifyKeyboardKeysym | awk '{print $4}' | sort -u | tr '\n' ' ')" = "0x37 0x5a 0x61 "
finish

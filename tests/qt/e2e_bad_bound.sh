#!/usr/bin/env bash
# An unusable bound: a message box titled "Tippomat" names the field, the
# caption stays (or goes back to) "Start", and no key is typed.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
start_receiver
start_app

choose_key x
start_pixels=$(button_pixels)

log "an empty first bound at Start"
set_field Text1 ""
check "the first field is empty" test -z "$(read_field Text1)"
from=$(record_lines)
click Command2
expect_message_box message-empty-bound "it names the field by its word" 'Feld nach „Alle“' "it asks for a number and Start" 'Zahl eingeben (zum Beispiel 1.5) und erneut auf „Start“ klicken'
focus_receiver
sleep 2.5  # the second bound is 2 s: a running cycle would have typed by now
check "no key while the message shows" test "$(keys_from "$from" | wc -l)" -eq 0
check "the message box is gone" close_message_box
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"
focus_receiver
sleep 2.2
check "still no key" test "$(keys_from "$from" | wc -l)" -eq 0

log "a bound too large, put in while the cycle runs"
# Waits of 2 s: the edit below (the focus in Tippomat's field, a paste, the
# focus back) ends within the wait that runs even on a busy machine, so that
# wait's key reaches the receiver.
set_field Text1 2
set_field Text2 2
from=$(record_lines)
click Command2
focus_receiver
check "the first key arrives" wait_keys "$from" 1 4
edited=$(record_lines)
# Pasted at once: typed digit by digit on a busy machine, a tick between
# them would arm a wait of the digits typed so far (99 s, ...).
paste_field Text2 9999999999  # seconds: far beyond the 32-bit milliseconds
longest=$'2\u202f147\u202f483'  # in the C locale's message
focus_receiver
# The wait that runs ends with its key; the next wait cannot be drawn.
expect_message_box --within 5 message-too-large "it names the field by its word" 'Feld nach „bis“' "it gives the limit as said, grouped with narrow spaces (the dot is the decimal separator here)" \
    "höchstens $longest Sekunden (knapp 25 Tage)"
focus_receiver
sleep 4.5  # two more waits: a cycle still running would have typed
check "exactly the key of the running wait arrived" test "$(keys_from "$edited" | wc -l)" -eq 1
close_message_box
check "the button reads Start again" test "$(button_pixels)" = "$start_pixels"
finish

#!/usr/bin/env bash
# A display whose X server lacks XTEST: Start gives a message box that says
# so and what to do, the button reads "Start" again, and no key is typed;
# a second Start tells it again. There is no XTest for xdotool to press keys
# or click with, so the window is driven from the keyboard with synthetic key
# events (SYNTHETIC_KEYS) into the focused window.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
: "${SYNTHETIC_KEYS:?}"
start_xvfb -extension XTEST
check "the server has no XTEST" test -z "$(xdpyinfo | grep -x ' *XTEST' || true)"
start_receiver
start_app

keys_to() { "$SYNTHETIC_KEYS" "$@"; sleep 0.2; }

box_appeared() { box=$(message_box_wid); [ -n "$box" ]; }
box_gone() { [ -z "$(message_box_wid)" ]; }
reads_start() { [ "$(control_pixels Command2)" = "$start_pixels" ]; }
# The message box's text, copied with Ctrl+C (asked again if the first copy
# came too early).
box_text() {
    local text
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$box"
        mark_clipboard
        keys_to "$box" ctrl+c
        text=$(copied_text)
        [ -n "$text" ] && break
    done
    printf '%s' "$text"
}

# The focus starts on "Taste neu festlegen": press it, choose x, then Tab
# on to Start (past the first field).
xdotool windowfocus --sync "$APP_WID"
keys_to "$APP_WID" space x Tab Tab
start_pixels=$(settled_pixels Command2)
screenshot before-start

for attempt in 1 2; do
    log "Start, attempt $attempt"
    from=$(record_lines)
    keys_to "$APP_WID" space
    box=
    check "a message box appears" wait_for 10 box_appeared
    if [ -n "$box" ]; then
        screenshot "message-$attempt"
        text=$(box_text)
        echo "message: $text"
        check "it names the missing extension" grep -q "Erweiterung XTEST nicht an" <<<"$text"
        check "it says Tippomat stopped" grep -q "Tippomat ist angehalten" <<<"$text"
        check "it says what to do" grep -q "Bitte Tippomat in einer X11-Sitzung starten, deren X-Server XTEST anbietet" <<<"$text"
        keys_to "$box" Return
    fi
    check "the message box is gone" wait_for 10 box_gone
    xdotool windowfocus --sync "$RECEIVER_WID"
    sleep 2.5  # the second bound is 2 s: a running cycle would have typed by now
    check "no key arrived" test "$(keys_from "$from" | wc -l)" -eq 0
    # Back in the window, the focus on the button as before Start.
    xdotool windowfocus --sync "$APP_WID"
    check "the button reads Start again" wait_for 10 reads_start
    screenshot "after-$attempt"
done
finish

# shellcheck shell=bash
# Sourced by the robustness scenarios: the end-to-end helpers of the Qt tests
# (Tippomat and a key receiver on a private Xvfb, driven with xdotool), on
# displays :50 to :59 so that they never meet the front-end tests.
#
# Environment (set by CTest): TIPPOMAT, E2E_BIN, E2E_OUT.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"

# start_xvfb [EXTRA ARGS...] from the Qt tests, on the first free display
# from :50 to :59.
XVFB_DISPLAYS=$(seq 50 59)
XVFB_LOG_DIR=$E2E_OUT

# Tippomat's process still runs and its window answers: a copy from the
# second field (not empty in these tests: an empty field copies nothing)
# comes back through the clipboard, which only a running event loop can
# serve. Only while the cycle is stopped: a running cycle types into the field
# that has the focus (and lifts Ctrl for its own keystroke).
# app_answers [SECONDS]: gives a busy window that long (default 5 s).
app_answers() {
    kill -0 "$APP_PID" 2>/dev/null || { echo "Tippomat is gone" >&2; return 1; }
    [ -n "$(read_field Text2 "${1:-5}")" ] || { echo "Tippomat's window does not answer" >&2; return 1; }
}

# The start button as the user sees it, with the focus in the receiver (so
# that no key of a running cycle lands in Tippomat) and the pointer away
# from the button. Compared with the looks recorded by learn_captions: the
# caption reads "Start" or "Stopp".
button_look() {
    focus_receiver
    pointer_to 5 5
    settled_pixels Command2
}

START_LOOK=
STOPP_LOOK=
# learn_captions: records the button's looks for "Start" (now) and "Stopp"
# (after one click on it, with a long fixed wait so that no key comes), and
# leaves it at "Start" with the bounds as they were. A key must be chosen.
learn_captions() {
    local t1 t2
    t1=$(read_field Text1)
    t2=$(read_field Text2)
    set_field Text1 100
    set_field Text2 100
    START_LOOK=$(button_look)
    click Command2
    STOPP_LOOK=$(button_look)
    screenshot caption-stopp
    click Command2
    [ "$(button_look)" = "$START_LOOK" ] || { echo "the button did not go back to Start" >&2; return 1; }
    set_field Text1 "$t1"
    set_field Text2 "$t2"
    [ "$START_LOOK" != "$STOPP_LOOK" ] || { echo "Start and Stopp look the same" >&2; return 1; }
}

caption() {  # prints Start, Stopp or ? (neither look)
    local look
    look=$(button_look)
    if [ "$look" = "$START_LOOK" ]; then
        echo Start
    elif [ "$look" = "$STOPP_LOOK" ]; then
        echo Stopp
    else
        CAPTION_SHOTS=$((${CAPTION_SHOTS:-0} + 1))
        screenshot "caption-unknown-$CAPTION_SHOTS"
        echo "?"
    fi
}

# keys_count FROM: the keys that typed a character from record line FROM on.
keys_count() { keys_from "${1:-1}" | wc -l; }

# Resident memory of Tippomat in kB.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status" 2>/dev/null; }

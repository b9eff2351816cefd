# shellcheck shell=bash
# Sourced by the end-to-end scripts: Tippomat's window on an X display, driven
# with xdotool as a user drives it (clicks in the middle of the controls,
# typed keys), and its message boxes read as a user can (Ctrl+C).
#
# Needs checks.sh (check, wait_for), E2E_BIN (print_layout), the window found
# by find_app_window, a screenshot NAME and a focus_app of the caller's: how
# the focus reaches the window and the screen is seen depends on the desktop.

# Rectangles of the controls in pixels, from the window description.
declare -A CTL_L CTL_T CTL_W CTL_H
while read -r name l t w h; do
    CTL_L[$name]=$l CTL_T[$name]=$t CTL_W[$name]=$w CTL_H[$name]=$h
done < <("$E2E_BIN/print_layout" 96)

# find_app_window SETTLE_S: waits for Tippomat's window to show, gives it
# SETTLE_S seconds to be placed, then sets APP_WID, APP_X and APP_Y.
find_app_window() {
    APP_WID=
    for _ in $(seq 1 100); do
        APP_WID=$(xdotool search --onlyvisible --name '^Tippomat$' 2>/dev/null | head -n 1 || true)
        [ -n "$APP_WID" ] && break
        sleep 0.05
    done
    [ -n "$APP_WID" ] || { echo "Tippomat's window did not appear" >&2; return 1; }
    sleep "$1"
    eval "$(xdotool getwindowgeometry --shell "$APP_WID")"
    APP_X=$X APP_Y=$Y
}

# Tippomat's process (APP_PID, the caller's start_app sets it) has ended.
# shellcheck disable=SC2153 # not a misspelling: set by the caller
app_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }

pointer_to() {  # pointer_to X Y (xdotool's --sync waits long when already there)
    local here
    here=$(xdotool getmouselocation | awk '{sub("x:", "", $1); sub("y:", "", $2); print $1, $2}')
    [ "$here" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

click_at() {  # click_at X Y: a left click there on the screen
    pointer_to "$1" "$2"
    xdotool click 1
}

click() {  # click CONTROL: a left click in the middle of the control
    local c=$1
    click_at $((APP_X + CTL_L[$c] + CTL_W[$c] / 2)) $((APP_Y + CTL_T[$c] + CTL_H[$c] / 2))
}

# click_end FIELD: a click near the right end of a field, which puts the
# caret behind the (centred) text: a key typed there by a running cycle is
# then trimmed off again instead of cutting the text short.
click_end() {
    local c=$1
    click_at $((APP_X + CTL_L[$c] + CTL_W[$c] - 4)) $((APP_Y + CTL_T[$c] + CTL_H[$c] / 2))
}

type_text() { xdotool type --delay 20 -- "$1"; }
press() { xdotool key --delay 20 "$@"; }

# choose_key CH: "Taste neu festlegen", then the key, typed into Tippomat.
choose_key() {
    focus_app
    click Command1
    type_text "$1"
}

# set_field CONTROL TEXT: clicks into the field, selects all and types.
set_field() {
    focus_app
    click "$1"
    press ctrl+a BackSpace
    [ -z "$2" ] || type_text "$2"
}

# The clipboard after a copy that the keys just asked for: polled for up to
# SECONDS (default 1.5; long texts take a while) until it no longer holds the
# marker put there before (empty when nothing came: an empty field copies
# nothing).
CLIP_MARKER="(nothing copied)"
mark_clipboard() { printf '%s' "$CLIP_MARKER" | xclip -selection clipboard -i >/dev/null 2>&1; }
copied_text() {  # copied_text [SECONDS]
    local text
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for "${1:-1.5}" eval 'text=$(xclip -selection clipboard -o 2>/dev/null || true); [ "$text" != "$CLIP_MARKER" ]' ||
        return 0
    printf '%s' "$text"
}

# read_field CONTROL [SECONDS]: the field's text, copied as a user would
# (a click at its end, select all, copy), waiting as copied_text does.
read_field() {
    focus_app
    click_end "$1"
    mark_clipboard
    press ctrl+a ctrl+c End
    copied_text "${2:-}"
}

# A window other than Tippomat's main one titled "Tippomat": a message box.
message_box_wid() {
    xdotool search --onlyvisible --name '^Tippomat$' 2>/dev/null | grep -vx "$APP_WID" | head -n 1 || true
}

# wait_message_box [SECONDS]: prints the message box once it shows (within
# SECONDS, default 3).
wait_message_box() {
    local wid
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for "${1:-3}" eval 'wid=$(message_box_wid); [ -n "$wid" ]' || return 1
    echo "$wid"
}

# How a message box gets the keyboard focus, and how it is photographed; a
# desktop may do either its own way.
focus_message_box() { xdotool windowfocus --sync "$1"; }
message_box_screenshot() { screenshot "$1"; }

# The text of a message box, copied with Ctrl+C as a user can.
message_box_text() {
    focus_message_box "$1"
    mark_clipboard
    press ctrl+c
    copied_text
}

# expect_message_box [--within SECONDS] SHOT [WHAT TEXT]...: a message box
# shows within SECONDS (default 3; a check); it is photographed as SHOT, its
# text printed, and each TEXT must stand in it (a check WHAT). Sets BOX
# (empty when none came) and BOX_TEXT.
expect_message_box() {
    local within=3
    if [ "$1" = --within ]; then
        within=$2
        shift 2
    fi
    local shot=$1
    shift
    BOX_TEXT=
    BOX=$(wait_message_box "$within") || BOX=
    check "a message box appears ($shot)" test -n "$BOX"
    [ -n "$BOX" ] || return 0
    message_box_screenshot "$shot"
    BOX_TEXT=$(message_box_text "$BOX")
    echo "message: $BOX_TEXT"
    while [ $# -ge 2 ]; do
        check "$1" grep -qF -- "$2" <<<"$BOX_TEXT"
        shift 2
    done
}

# close_message_box [BOX]: answers the box (default BOX) with Return, as a
# user does; fails when it does not go within 3 s.
close_message_box() {
    local box=${1:-$BOX}
    [ -n "$box" ] || return 0
    focus_message_box "$box"
    press Return
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for 3 eval '[ -z "$(message_box_wid)" ]'
}

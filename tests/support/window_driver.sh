# Sourced by the end-to-end scripts: Tippomat's window on an X display, driven
# with xdotool as a user drives it (clicks in the middle of the controls,
# typed keys), and its message boxes read as a user can (Ctrl+C).
#
# Needs E2E_BIN (print_layout), the window found by find_app_window, and a
# focus_app of the caller's: how the focus reaches the window depends on the
# desktop.

# Rectangles of the controls in pixels, from the window description.
declare -A CTL_L CTL_T CTL_W CTL_H
while read -r name l t w h; do
    CTL_L[$name]=$l CTL_T[$name]=$t CTL_W[$name]=$w CTL_H[$name]=$h
done < <("$E2E_BIN/print_layout" 96)

# find_app_window SETTLE_S: waits for Tippomat's window to show, gives it
# SETTLE_S seconds to be placed, then sets APP_WID, APP_X and APP_Y.
find_app_window() {
    local i
    APP_WID=
    for i in $(seq 1 100); do
        APP_WID=$(xdotool search --onlyvisible --name '^Tippomat$' 2>/dev/null | head -n 1 || true)
        [ -n "$APP_WID" ] && break
        sleep 0.05
    done
    [ -n "$APP_WID" ] || { echo "Tippomat's window did not appear" >&2; return 1; }
    sleep "$1"
    eval "$(xdotool getwindowgeometry --shell "$APP_WID")"
    APP_X=$X APP_Y=$Y
}

pointer_to() {  # pointer_to X Y (xdotool's --sync waits long when already there)
    local here
    here=$(xdotool getmouselocation | awk '{sub("x:", "", $1); sub("y:", "", $2); print $1, $2}')
    [ "$here" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

click() {  # click CONTROL: a left click in the middle of the control
    local c=$1
    pointer_to $((APP_X + CTL_L[$c] + CTL_W[$c] / 2)) $((APP_Y + CTL_T[$c] + CTL_H[$c] / 2))
    xdotool click 1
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

# The clipboard after a copy that the keys just asked for: polled until it
# no longer holds the marker put there before (empty when nothing came).
CLIP_MARKER="(nothing copied)"
mark_clipboard() { printf '%s' "$CLIP_MARKER" | xclip -selection clipboard -i >/dev/null 2>&1; }
copied_text() {
    local i text
    for i in $(seq 1 20); do
        text=$(xclip -selection clipboard -o 2>/dev/null || true)
        [ "$text" != "$CLIP_MARKER" ] && { printf '%s' "$text"; return 0; }
        sleep 0.05
    done
}

# A window other than Tippomat's main one titled "Tippomat": a message box.
message_box_wid() {
    xdotool search --onlyvisible --name '^Tippomat$' 2>/dev/null | grep -vx "$APP_WID" | head -n 1 || true
}

wait_message_box() {
    local i wid
    for i in $(seq 1 60); do
        wid=$(message_box_wid)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.05
    done
    return 1
}

# The text of a message box, copied with Ctrl+C as a user can.
message_box_text() {
    xdotool windowfocus --sync "$1"
    mark_clipboard
    press ctrl+c
    copied_text
}

# Sourced by the end-to-end scripts: Tippomat on a private Xvfb display,
# driven with xdotool like a user (mouse clicks on the controls, typed keys),
# and a receiving window that records every key that reaches it.
#
# Environment (set by CTest): TIPPOMAT (the program), E2E_BIN (the helper
# programs), E2E_OUT (a folder for logs and screenshots).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

: "${TIPPOMAT:?}" "${E2E_BIN:?}" "${E2E_OUT:?}"
rm -rf "$E2E_OUT"
mkdir -p "$E2E_OUT"
export LC_ALL=${LC_ALL:-C.UTF-8}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

APP_PID=
RECEIVER_PID=
APP_WID=
RECEIVER_WID=
KEYS=$E2E_OUT/keys.txt
FAILURES=0

cleanup() {
    stop_app
    if [ -n "$RECEIVER_PID" ]; then
        kill "$RECEIVER_PID" 2>/dev/null || true
        wait "$RECEIVER_PID" 2>/dev/null || true
    fi
    stop_xvfb
}
trap cleanup EXIT

log() { echo "--- $*"; }

fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
}

check() {  # check DESCRIPTION COMMAND...: runs the command, counts a failure
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        fail "$what"
    fi
}

finish() {
    if [ "$FAILURES" -ne 0 ]; then
        echo "$FAILURES check(s) failed; logs and screenshots in $E2E_OUT" >&2
        exit 1
    fi
    echo "all checks passed"
}

now_ns() { "$E2E_BIN/e2e_helper" now; }

# Rectangles of the controls in pixels, from the window description.
declare -A CTL_L CTL_T CTL_W CTL_H
while read -r name l t w h; do
    CTL_L[$name]=$l CTL_T[$name]=$t CTL_W[$name]=$w CTL_H[$name]=$h
done < <("$E2E_BIN/print_layout" 96)

# start_receiver [--show]: the receiving window at the top left; --show: it
# also shows the characters it got.
start_receiver() {
    : >"$KEYS"  # there before the receiver's own redirection, which may come late
    "$E2E_BIN/key_receiver" 0 0 "$@" >>"$KEYS" 2>"$E2E_OUT/receiver.err" &
    RECEIVER_PID=$!
    local i
    for i in $(seq 1 100); do
        RECEIVER_WID=$(awk '/^ready/ {print $2}' "$KEYS")
        [ -n "$RECEIVER_WID" ] && return 0
        sleep 0.05
    done
    echo "the key receiver did not start" >&2
    return 1
}

# start_app [VAR=value...]: starts Tippomat with extra environment and waits
# for its window; sets APP_WID, APP_X, APP_Y.
start_app() {
    env "$@" "$TIPPOMAT" >"$E2E_OUT/tippomat.log" 2>&1 &
    APP_PID=$!
    APP_WID=
    local i
    for i in $(seq 1 100); do
        APP_WID=$(xdotool search --onlyvisible --name '^Tippomat$' 2>/dev/null | head -n 1 || true)
        [ -n "$APP_WID" ] && break
        sleep 0.05
    done
    [ -n "$APP_WID" ] || { echo "Tippomat's window did not appear" >&2; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$APP_WID")"
    APP_X=$X APP_Y=$Y
    sleep 0.2
}

stop_app() {
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=
    fi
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

# click_stamped CONTROL: the same click; prints the moment (receiver's clock,
# ns) the X server took the button's release, on which the button acts.
click_stamped() {
    local c=$1
    "$E2E_BIN/e2e_helper" click $((APP_X + CTL_L[$c] + CTL_W[$c] / 2)) $((APP_Y + CTL_T[$c] + CTL_H[$c] / 2))
}

focus_app() { xdotool windowfocus --sync "$APP_WID"; }
focus_receiver() { xdotool windowfocus --sync "$RECEIVER_WID"; }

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

# paste_field CONTROL TEXT: replaces the field's text by pasting.
paste_field() {
    focus_app
    printf '%s' "$2" | xclip -selection clipboard -i >/dev/null 2>&1
    click "$1"
    press ctrl+a ctrl+v
    sleep 0.1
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

# read_field CONTROL: selects all, copies, prints the clipboard.
read_field() {
    focus_app
    click "$1"
    mark_clipboard
    press ctrl+a ctrl+c
    copied_text
}

# The characters the receiver recorded: "<ns> <text> <keycode> <state>" per
# key that typed one (modifier keys alone type none), from line FROM
# (1-based, counting every line of the record) on.
keys_from() {
    awk -v from="${1:-1}" 'NR >= from && $1 == "key" && $8 != "-" {print $2, $8, $4, $6}' "$KEYS"
}
# Every key press recorded, modifiers included: "<ns> <keysym> <keycode> <state>".
key_presses_from() {
    awk -v from="${1:-1}" 'NR >= from && $1 == "key" {print $2, $5, $4, $6}' "$KEYS"
}
record_lines() { echo $(($(wc -l <"$KEYS") + 1)); }  # the next line to come

# wait_keys FROM N TIMEOUT_S: waits until N keys arrived from line FROM on.
wait_keys() {
    local from=$1 n=$2 timeout=$3 waited=0
    while [ "$(keys_from "$from" | wc -l)" -lt "$n" ]; do
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -lt $((timeout * 20)) ] || return 1
    done
}

# The waits between successive keys, in ms with three decimals.
waits_ms() {
    awk 'NR > 1 {printf "%.3f\n", ($1 - prev) / 1e6} {prev = $1}'
}

# all_keys_are TEXT: every key on stdin typed TEXT.
all_keys_are() { awk -v want="$1" '$2 != want {bad = 1; print "unexpected key: " $0} END {exit bad}'; }

# waits_within LOW HIGH: every wait on stdin lies in [LOW, HIGH] ms.
waits_within() {
    awk -v lo="$1" -v hi="$2" '$1 < lo || $1 > hi {bad = 1; print "wait out of range: " $1 " ms"} END {exit bad}'
}

# waits_near TARGET: the waits on stdin keep TARGET ms as well as keys can
# travel on a busy machine, through Tippomat, the X server and the receiver,
# each of which may wait for a processor: their mean within 5 ms (one late
# key makes one wait longer and the next shorter, so the mean only sees the
# first and the last key; a timer that loses time at every wait shifts it),
# none off by more than 50 ms. The timer's own precision is measured
# in-process (qt_timer, qt_timer_bench).
waits_near() {
    awk -v t="$1" '
        { sum += $1; e = $1 - t; if (e < -50 || e > 50) { far = 1; print "wait far off: " $1 " ms" } }
        END {
            mean = NR ? sum / NR : 0
            if (mean < t - 5 || mean > t + 5) print "mean wait " mean " ms"
            exit !(NR > 0 && !far && mean > t - 5 && mean < t + 5)
        }'
}

# error_stats TARGET: "n median_abs_err max_abs_err" of waits on stdin.
error_stats() {
    awk -v t="$1" '{e = $1 - t; if (e < 0) e = -e; print e}' | sort -g |
        awk '{v[NR] = $1} END {printf "%d %.3f %.3f\n", NR, (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR]}'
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

screenshot() {  # screenshot NAME [CROP]: PNG of the screen (or a crop of it)
    if [ -n "${2:-}" ]; then
        import -window root -crop "$2" "$E2E_OUT/$1.png"
    else
        import -window root "$E2E_OUT/$1.png"
    fi
}

# A fingerprint of a control's pixels, to see whether it shows the same as
# at another moment.
control_pixels() {
    local c=$1
    import -window root -crop "${CTL_W[$c]}x${CTL_H[$c]}+$((APP_X + CTL_L[$c]))+$((APP_Y + CTL_T[$c]))" rgb:- | md5sum | cut -d' ' -f1
}

# The same, once the control has been repainted: two looks in a row agree.
settled_pixels() {
    local before now i
    before=$(control_pixels "$1")
    for i in $(seq 1 20); do
        sleep 0.05
        now=$(control_pixels "$1")
        [ "$now" = "$before" ] && break
        before=$now
    done
    echo "$now"
}

# shellcheck shell=bash
# Sourced by the end-to-end scripts: Tippomat on a private Xvfb display,
# driven with xdotool like a user (mouse clicks on the controls, typed keys),
# and a receiving window that records every key that reaches it.
#
# Environment (set by CTest): TIPPOMAT (the program), E2E_BIN (the helper
# programs), E2E_OUT (a folder for logs and screenshots).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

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

cleanup() {
    stop_app
    if [ -n "$RECEIVER_PID" ]; then
        kill "$RECEIVER_PID" 2>/dev/null || true
        wait "$RECEIVER_PID" 2>/dev/null || true
    fi
    stop_xvfb
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../support/window_driver.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/key_record.sh"

# start_receiver [--show]: the receiving window at the top left; --show: it
# also shows the characters it got.
start_receiver() {
    : >"$KEYS"  # there before the receiver's own redirection, which may come late
    "$E2E_BIN/key_receiver" 0 0 "$@" >>"$KEYS" 2>"$E2E_OUT/receiver.err" &
    RECEIVER_PID=$!
    RECEIVER_WID=$(wait_ready "$KEYS") || { echo "the key receiver did not start" >&2; return 1; }
}

# start_app [--job] [VAR=value...]: starts Tippomat with extra environment and
# waits for its window; sets APP_WID, APP_X, APP_Y. --job: in a process group
# of its own, as a shell starts a job, so that SIGTSTP stops it.
start_app() {
    local job=()
    if [ "${1:-}" = --job ]; then
        job=("$(dirname "${BASH_SOURCE[0]}")/../support/own-process-group")
        shift
    fi
    ${job[@]+"${job[@]}"} env "$@" "$TIPPOMAT" >"$E2E_OUT/tippomat.log" 2>&1 &
    APP_PID=$!
    find_app_window 0.2
}

stop_app() {
    if [ -n "$APP_PID" ]; then
        kill "$APP_PID" 2>/dev/null || true
        kill -CONT "$APP_PID" 2>/dev/null || true  # a stopped one takes the signal only then
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=
    fi
}

# state_of PID: the process's state as the kernel gives it (R, S, T, Z, ...);
# nothing once it is reaped.
state_of() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1; }
# gone PID: the process has ended (reaped, or a zombie not reaped yet).
gone() { [[ "$(state_of "$1")" =~ ^(Z|X|)$ ]]; }
# children_of PID: the processes it started, one a line.
children_of() {
    { cat /proc/[0-9]*/stat 2>/dev/null || true; } |
        awk -v parent="$1" '{pid = $1; sub(/.*\) /, ""); split($0, f, " "); if (f[2] == parent) print pid}'
}

# click_stamped CONTROL: the click that click gives; prints the moment (receiver's clock,
# ns) the X server took the button's release, on which the button acts.
click_stamped() {
    local c=$1
    "$E2E_BIN/e2e_helper" click $((APP_X + CTL_L[$c] + CTL_W[$c] / 2)) $((APP_Y + CTL_T[$c] + CTL_H[$c] / 2))
}

focus_app() { xdotool windowfocus --sync "$APP_WID"; }
focus_receiver() { xdotool windowfocus --sync "$RECEIVER_WID"; }

# paste_field CONTROL TEXT: replaces the field's text by pasting.
paste_field() {
    focus_app
    printf '%s' "$2" | xclip -selection clipboard -i >/dev/null 2>&1
    click "$1"
    press ctrl+a ctrl+v
    sleep 0.1
}

# Every key press recorded, modifiers included: "<ns> <keysym> <keycode> <state>".
key_presses_from() {
    awk -v from="${1:-1}" 'NR >= from && $1 == "key" {print $2, $5, $4, $6}' "$KEYS"
}

# waits_within LOW HIGH: every wait on stdin lies in [LOW, HIGH] ms.
waits_within() {
    awk -v lo="$1" -v hi="$2" '$1 < lo || $1 > hi {bad = 1; print "wait out of range: " $1 " ms"} END {exit bad}'
}

# waits_near TARGET: the waits on stdin keep TARGET ms as well as keys can
# travel on a busy machine, through Tippomat, the X server and the receiver,
# each of which may wait for a processor: their mean within 5 ms (one late
# key makes one wait longer and the next shorter, so the mean only sees the
# first and the last key; a timer that loses time at every wait shifts it),
# none off by more than 50 ms. One hold-up of the machine is set aside: a
# wait more than 50 ms long and, when it is more than 50 ms short, the wait
# after it (Tippomat never lengthens a wait by itself, so a second one
# fails). The timer's own precision is measured in-process (qt_timer,
# qt_timer_bench).
waits_near() {
    awk -v t="$1" '
        { w[NR] = $1; if ($1 - t > 50) { late++; at = NR } }
        END {
            if (late == 1) { skip[at] = 1; if (at < NR && w[at + 1] - t < -50) skip[at + 1] = 1; print "set aside as a hold-up: " w[at] " ms" }
            for (i = 1; i <= NR; i++) {
                if (skip[i]) continue
                n++; sum += w[i]; e = w[i] - t
                if (e < -50 || e > 50) { far = 1; print "wait far off: " w[i] " ms" }
            }
            mean = n ? sum / n : 0
            if (mean < t - 5 || mean > t + 5) print "mean wait " mean " ms"
            exit !(n > 0 && !far && mean > t - 5 && mean < t + 5)
        }'
}

# error_stats TARGET: "n median_abs_err max_abs_err" of waits on stdin.
error_stats() {
    awk -v t="$1" '{e = $1 - t; if (e < 0) e = -e; print e}' | sort -g |
        awk '{v[NR] = $1} END {printf "%d %.3f %.3f\n", NR, (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR]}'
}

screenshot() {  # screenshot NAME [CROP]: PNG of the screen (or a crop of it)
    if [ -n "${2:-}" ]; then
        import -window root -crop "$2" "$E2E_OUT/$1.png"
    else
        import -window root "$E2E_OUT/$1.png"
    fi
}

# A tooltip: a small window of Tippomat's beside the main one; its window id,
# none while no tooltip shows.
tooltip_wid() {
    local w
    for w in $(xdotool search --onlyvisible --class '^tippomat$' 2>/dev/null); do
        [ "$w" = "$APP_WID" ] && continue
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$HEIGHT" -lt 40 ] && { echo "$w"; return 0; }
    done
}
# hover_control CONTROL: the pointer comes to rest on the control, long
# enough for its tooltip to show.
hover_control() {
    pointer_to 600 650
    sleep 0.2
    local i
    for i in 1 2 3 4 5; do
        xdotool mousemove $((APP_X + CTL_L[$1] + 20 + i * 10)) $((APP_Y + CTL_T[$1] + 8))
        sleep 0.05
    done
    sleep 1.2  # Qt shows a tooltip after the pointer rests 0.7 s
}

# The start button's pixels with the focus (in the second field) and the
# pointer elsewhere, to tell "Start" from "Stopp".
button_pixels() {
    click Text2
    pointer_to 5 5
    settled_pixels Command2
}

# A fingerprint of a control's pixels, to see whether it shows the same as
# at another moment.
control_pixels() {
    local c=$1
    import -window root -crop "${CTL_W[$c]}x${CTL_H[$c]}+$((APP_X + CTL_L[$c]))+$((APP_Y + CTL_T[$c]))" rgb:- | md5sum | cut -d' ' -f1
}

# The same, once the control has been repainted: two looks in a row agree.
settled_pixels() {
    local before now
    before=$(control_pixels "$1")
    for _ in $(seq 1 20); do
        sleep 0.05
        now=$(control_pixels "$1")
        [ "$now" = "$before" ] && break
        before=$now
    done
    echo "$now"
}

#!/usr/bin/env bash
# Tippomat killed or stopped while a key is down: its key guard
# (tippomat-keyguard) lets the key up, and gives back the keycode lent for
# a character the layout lacks (a capital Latin Q on ru: the lent keycode and
# Shift are down for each key). For each signal, sent the moment the key
# goes down:
# - the key and Shift are up within 200 ms (the X server would otherwise
#   keep them down and repeat the key into the focused window);
# - no character reaches the receiver afterwards (no auto-repeat);
# - the keymap is as it was before the run (dump_keymap and xmodmap alike);
# - KILL and QUIT: Tippomat has ended and its guard with it; STOP: the guard
#   lets the key up and gives the keycode back while Tippomat is stopped;
#   once continued, Tippomat types on (its late release harms nothing), F6
#   stops it with nothing down, and at its end the guard ends too.
# Last, Tippomat without the guard beside it types all the same and says so
# on stderr.
#   KEY_GUARD_SIGNALS  the signals to try (default: KILL QUIT STOP)
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
: "${DUMP_KEYMAP:?}"
HELPER_PID=
stop_helper() {
    if [ -n "$HELPER_PID" ]; then
        kill "$HELPER_PID" 2>/dev/null || true
        wait "$HELPER_PID" 2>/dev/null || true
        HELPER_PID=
    fi
}
GUARD_PID=
stop_guard() {  # a guard left running by a failure
    if [ -n "$GUARD_PID" ] && ! gone "$GUARD_PID"; then
        kill -CONT "$APP_PID" 2>/dev/null || true
        kill -KILL "$GUARD_PID" 2>/dev/null || true
    fi
}
trap 'stop_helper; stop_guard; cleanup' EXIT
# Where Tippomat finds it: beside it in the build tree, in the libexec
# folder once installed.
GUARD_PROGRAM=$(dirname "$(readlink -f "$TIPPOMAT")")/tippomat-keyguard
[ -x "$GUARD_PROGRAM" ] ||
    GUARD_PROGRAM=$(readlink -f "$(dirname "$(readlink -f "$TIPPOMAT")")/../libexec/tippomat/tippomat-keyguard")
ulimit -c 0  # no core file from SIGQUIT
start_xvfb
start_receiver --show

nothing_down() { [ -z "$("$E2E_BIN/e2e_helper" down)" ]; }
keycode_of() { xmodmap -pke | awk -v c="$1" '$4 == c && !k {k = $2} END {print k}'; }
keymap_dump() { "$DUMP_KEYMAP" >"$1.xkb" && xmodmap -pke >"$1.core"; }
keymap_as() {  # keymap_as BEFORE NOW: NOW's dumps are BEFORE's
    keymap_dump "$2" && cmp -s "$1.xkb" "$2.xkb" && cmp -s "$1.core" "$2.core"
}
# chars_after NS: characters the receiver got after that moment.
chars_after() { keys_from 1 | awk -v t="$1" '$1 > t' | wc -l; }

# start_q_run: Tippomat typing Q every 0.3 s on ru into the receiver; sets
# BEFORE (the keymap's dumps before the run) and KEY (the lent keycode).
start_q_run() {
    setxkbmap us
    start_app --default-signal
    choose_key Q
    set_field Text1 0.3
    set_field Text2 0.3
    setxkbmap ru
    BEFORE=$E2E_OUT/$1-keymap-before
    keymap_dump "$BEFORE"
    local from
    from=$(record_lines)
    click Command2
    focus_receiver
    check "Q arrives on ru" wait_keys "$from" 2 5
    KEY=$(keycode_of q)
    check "a keycode is lent for it ($KEY)" test -n "$KEY"
    GUARD_PID=$(children_of "$APP_PID")
    GUARD_PID=${GUARD_PID%%$'\n'*}
    check "the guard runs beside Tippomat ($GUARD_PID)" \
        test "$(readlink -f "/proc/${GUARD_PID:-0}/exe")" = "$GUARD_PROGRAM"
}

# signal_during_hold SIG: sends it the moment the lent key goes down; sets
# DOWN, ACTED and UP (ns; UP -1: still down a second later).
signal_during_hold() {
    local out=$E2E_OUT/$1-hold.txt
    : >"$out"
    timeout 10 "$E2E_BIN/e2e_helper" on-key "${KEY:-0}" down signal "$APP_PID" "$(kill -l "$1")" >"$out" 2>&1 &
    HELPER_PID=$!
    wait_for 3 grep -q armed "$out" || true
    wait "$HELPER_PID" 2>/dev/null || true
    HELPER_PID=
    read -r _ DOWN _ ACTED _ UP < <(grep '^down' "$out" || echo "down 0 acted 0 up -1")
    if [ "$UP" -gt 0 ]; then
        log "SIG$1 $(((ACTED - DOWN) / 1000)) us after the key went down; up $(((UP - ACTED) / 1000)) us after it"
    else
        log "SIG$1 $(((ACTED - DOWN) / 1000)) us after the key went down; still down a second later"
    fi
}

# after_signal SIG: what holds after the signal, whatever became of Tippomat.
after_signal() {
    check "the key went up within 200 ms of SIG$1" test "$UP" -gt 0 -a $((UP - ACTED)) -lt 200000000
    sleep 0.2
    check "nothing is down 200 ms after SIG$1 ($("$E2E_BIN/e2e_helper" down))" nothing_down
    sleep 1.5  # past the X server's repeat delay of 660 ms
    check "no character came after SIG$1 (no auto-repeat)" test "$(chars_after $((ACTED + 50000000)))" -eq 0
    check "the keymap is as before the run" wait_for 3 keymap_as "$BEFORE" "$E2E_OUT/$1-keymap-after"
}

for sig in ${KEY_GUARD_SIGNALS:-KILL QUIT STOP}; do
    log "SIG$sig while a key is down"
    start_q_run "$sig"
    signal_during_hold "$sig"
    after_signal "$sig"
    if [ "$sig" = STOP ]; then
        check "Tippomat is still stopped" test "$(state_of "$APP_PID")" = T
        screenshot stopped-receiver 400x300+0+0
        from=$(record_lines)
        kill -CONT "$APP_PID"
        check "once continued, Tippomat types on" wait_keys "$from" 3 5
        check "every character is Q" all_keys_are Q < <(keys_from "$from")
        # F6 while Tippomat holds Shift for its Q (40 ms from the Q on) would
        # be Shift+F6, which stays the focused window's: pressed between two.
        sleep 0.1
        xdotool key --delay 0 F6
        sleep 0.2
        check "nothing is down after F6" nothing_down
        check "the keymap is as before the run" wait_for 3 keymap_as "$BEFORE" "$E2E_OUT/$sig-keymap-stopped"
        kill -TERM "$APP_PID"
    fi
    wait_for 5 gone "$APP_PID" || kill -KILL "$APP_PID"
    status=0
    wait "$APP_PID" || status=$?
    expected=$((128 + $(kill -l "${sig/STOP/TERM}")))
    check "Tippomat has ended with status $expected (got $status)" test "$status" -eq "$expected"
    APP_PID=
    check "its guard has ended too" wait_for 3 gone "$GUARD_PID"
    GUARD_PID=
done

log "without the guard beside it"
alone=$(mktemp -d)
cp "$TIPPOMAT" "$alone/tippomat"
setxkbmap us
TIPPOMAT=$alone/tippomat start_app
choose_key x
set_field Text1 0.1
set_field Text2 0.1
from=$(record_lines)
click Command2
focus_receiver
check "x arrives" wait_keys "$from" 3 5
check "no guard runs" test -z "$(children_of "$APP_PID")"
check "stderr says the guard is missing" grep -q 'tippomat-keyguard not found' "$E2E_OUT/tippomat.log"
xdotool key --delay 0 F6
stop_app
rm -rf "$alone"
finish

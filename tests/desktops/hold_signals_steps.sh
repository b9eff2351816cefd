# shellcheck shell=bash
# Sourced by gnome_hold_signals.sh and kde_hold_signals.sh once Tippomat
# (started as a job: start_app --job) and the receiver are up on the
# desktop: signals that reach Tippomat while the portal holds a key down, as
# the receiving Wayland window sees them, each counted over 2 s:
# - SIGTSTP (Ctrl+Z): the key goes up and the cycle stops before Tippomat
#   suspends itself: nothing repeats; after SIGCONT the button reads
#   "Start" and nothing is typed;
# - SIGSTOP (a debugger): the desktop keeps the key down while Tippomat is
#   stopped, and the window would repeat it: Tippomat's key guard lets it up
#   (how depends on the desktop: after_guard_stop says what Tippomat does
#   once continued);
# - SIGKILL during a hold: the guard, or the desktop, lets the key up.
# Needs of the caller: after_start (what the desktop asks at a Start) and
# after_guard_stop (what holds once Tippomat continues after the guard let
# its key up).

# signal_at_press SIG: sends Tippomat SIG as soon as it asks the portal to
# put a key down (the call seen on the bus, before the receiver could see the
# key), within 3 s; prints the moment it did.
signal_at_press() {
    local line
    while read -r line; do
        if [ "$line" = "uint32 1" ]; then
            now_ns
            kill -"$1" "$APP_PID"
            return 0
        fi
    done < <(timeout 3 stdbuf -oL dbus-monitor --session \
        "type='method_call',interface='org.freedesktop.portal.RemoteDesktop',member='NotifyKeyboardKeysym'")
    now_ns
    kill -"$1" "$APP_PID"
}
repeats_since() {  # repeats_since NS: the receiver's repeats after that moment
    awk -v t="$1" '$1 == "key" && $4 == "repeat" && $2 > t' "$KEYS" | wc -l
}
suspended() { [ "$(awk '{print $3}' "/proc/$APP_PID/stat" 2>/dev/null)" = T ]; }
# up_after NS: ms from NS until the window saw the key that went down at NS
# go up ("-": not yet): the last key that went down before NS + 50 ms (the
# signal sent at the press call comes a moment before or after the window
# sees the press; presses come 300 ms apart).
up_after() {
    awk -v t="$1" '
        $1 == "key" && $4 != "repeat" && $2 <= t + 50e6 { text = $3; line = NR }
        { all[NR] = $0 }
        END {
            for (i = line + 1; text && i <= NR; i++) {
                split(all[i], f, " ")
                if (f[1] == "up" && f[3] == text) { printf "%d\n", (f[2] - t) / 1e6; exit }
            }
            print "-"
        }' "$KEYS"
}
# held_at NS: the key that went down at the signal was held through it: its
# release did not come with Tippomat's hold (it came 70 ms or more after
# the signal, or not at all).
held_at() {
    local up
    up=$(up_after "$1")
    [ "$up" = - ] || [ "$up" -ge 70 ]
}

# start_cycle: Start, what the desktop asks, the receiver focused, keys coming.
start_cycle() {
    local from
    from=$(record_lines)
    click Command2
    if ! wait_for 3 caption_is Stopp; then
        log "the button still reads Start: the user clicks again"
        click Command2
    fi
    after_start
    focus_receiver
    wait_keys "$from" 1 30
}
# stop_cycle: Tippomat runs again, and "Stopp".
stop_cycle() {
    kill -CONT "$APP_PID"
    wait_for 5 caption_is Stopp || true
    click Command2
    wait_for 5 caption_is Start || true
}

set_field Text1 0.3
set_field Text2 0.3
choose_key x

log "SIGTSTP while a key is down"
check "keys arrive" start_cycle
signalled=$(signal_at_press TSTP)
sleep 2
repeats=$(repeats_since "$signalled")
echo "MEASURED $DESKTOP portal SIGTSTP during a hold: $repeats repeats in 2 s"
check "SIGTSTP: Tippomat is suspended" suspended
check "SIGTSTP: nothing repeated while it is suspended ($repeats)" test "$repeats" -eq 0
kill -CONT "$APP_PID"
check "SIGCONT: the button reads Start" wait_for 5 caption_is Start
resumed=$(record_lines)
sleep 1
check "nothing is typed until Start" test "$(keys_from "$resumed" | wc -l)" -eq 0

log "SIGSTOP while a key is down"
# Tries until the signal finds the key down: on a busy machine Tippomat may
# have let it up before the signal came.
for try in 1 2 3 4 5; do
    start_cycle || true
    signalled=$(signal_at_press STOP)
    sleep 2
    held_at "$signalled" && break
    log "try $try: the key was up before SIGSTOP: once more"
    stop_cycle
done
stopped_repeats=$(repeats_since "$signalled")
up=$(up_after "$signalled")
echo "MEASURED $DESKTOP portal SIGSTOP during a hold: $stopped_repeats repeats in 2 s, the key up $up ms after the signal"
check "SIGSTOP found the key down" held_at "$signalled"
check "Tippomat is still stopped" suspended
check "SIGSTOP: the key guard let the key up within 300 ms" test "$up" != - -a "${up/-/0}" -lt 300
check "SIGSTOP: nothing repeated in the 2 s after ($stopped_repeats)" test "$stopped_repeats" -eq 0
screenshot stopped
kill -CONT "$APP_PID"
after_guard_stop

log "SIGKILL while a key is down"
# SIGSTOP at the press keeps the key down for sure; SIGKILL follows at once
# when it did, before the guard would act on a stopped Tippomat (90 ms).
for try in 1 2 3 4 5; do
    start_cycle || true
    stopped=$(signal_at_press STOP)
    sleep 0.03
    [ "$(up_after "$stopped")" = - ] && break
    log "try $try: the key was up before SIGSTOP: once more"
    stop_cycle
done
killed=$(now_ns)
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
sleep 2
killed_repeats=$(repeats_since "$killed")
up=$(up_after "$stopped")
[ "$up" = - ] || up=$((up - (killed - stopped) / 1000000))
echo "MEASURED $DESKTOP portal SIGKILL during a hold: $killed_repeats repeats in 2 s, the key up $up ms after the signal"
check "SIGKILL found the key down" test "$up" = - -o "${up/-/0}" -ge 0
check "SIGKILL: the key went up within 300 ms" test "$up" != - -a "${up/-/0}" -lt 300
check "SIGKILL: nothing repeated in the 2 s after ($killed_repeats)" test "$killed_repeats" -eq 0
screenshot after-kill

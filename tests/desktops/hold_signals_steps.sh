# shellcheck shell=bash
# Sourced by gnome_hold_signals.sh and kde_hold_signals.sh once Tippomat
# (started as a job: start_app --job) and the receiver are up on the
# desktop: signals that reach Tippomat while the portal holds a key down, as
# the receiving Wayland window sees them, each counted over 2 s:
# - SIGTSTP (Ctrl+Z): the key goes up and the cycle stops before Tippomat
#   suspends itself: nothing repeats; after SIGCONT the button reads
#   "Start" and nothing is typed;
# - SIGSTOP (a debugger): the key stays down in the desktop while Tippomat
#   is stopped, and the window repeats it (measured: nothing outside
#   Tippomat can let up a key of its portal session);
# - SIGKILL while it is so stopped, the key surely down: measured, what the
#   desktop does with the session's key when Tippomat is gone.
# Needs after_start (what the desktop asks at a Start) of the caller.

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

log "SIGSTOP while a key is down, then SIGKILL"
# Tries until the signal finds the key down (the receiver repeats it): on a
# busy machine Tippomat may have let it up before the signal came.
for try in 1 2 3 4 5; do
    start_cycle || true
    signalled=$(signal_at_press STOP)
    sleep 2
    stopped_repeats=$(repeats_since "$signalled")
    [ "$stopped_repeats" -gt 0 ] && break
    log "try $try: the key was up before SIGSTOP: once more"
    kill -CONT "$APP_PID"
    wait_for 5 caption_is Stopp || true
    click Command2
    wait_for 5 caption_is Start || true
done
echo "MEASURED $DESKTOP portal SIGSTOP during a hold: $stopped_repeats repeats in 2 s"
killed=$(now_ns)
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
sleep 2
killed_repeats=$(repeats_since "$killed")
echo "MEASURED $DESKTOP portal SIGKILL during a hold (Tippomat stopped, the key down): $killed_repeats repeats in 2 s"
check "SIGSTOP found the key down (it repeated)" test "$stopped_repeats" -gt 0
screenshot after-kill

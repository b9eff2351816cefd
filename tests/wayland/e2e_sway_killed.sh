#!/usr/bin/env bash
# Tippomat killed (SIGKILL: the OOM killer, kill -9, a crash) or stopped
# (SIGSTOP: a debugger) while its virtual keyboard holds a key, as the
# receiving Wayland window sees it, counted over the 2 s after the signal.
# sway lets a dead client's keys up at once, but keeps the key of a stopped
# client's keyboard down, and the window repeats it: Tippomat's key guard
# (tippomat-keyguard, its Wayland side, with a virtual keyboard of its own)
# lets it up then, 90 ms after the press at the latest (the hold and a
# margin). Nothing repeats after either signal; once continued, Tippomat
# types on, its late release harming nothing; the guard ends with Tippomat.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

start_sway us
start_receiver
xvfb_for_app

wait_press() {  # returns as soon as the receiver records the next key press
    grep -m 1 -q '^key' < <(timeout 2 tail -n 0 -f "$KEYS") || true
}
# The guard Tippomat started (its child, given its side), or nothing.
guard_of() {
    local pid
    for pid in $(ps -o pid= --ppid "$1"); do
        [ "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" != "$(dirname "$TIPPOMAT")/tippomat-keyguard wayland " ] ||
            echo "$pid"
    done
}

# signal_during_hold SIG: a run of 0.5 s waits, SIG sent as soon as the
# receiver saw a key go down; sets HIT (the key was still down when the
# signal went out), UP_MS (ms from the signal until the window saw the key
# go up, "-": still down), REPEATS (the receiver's repeats in the 2 s after)
# and GUARD (the guard's PID).
signal_during_hold() {
    [ -n "$APP_PID" ] || start_app
    choose_key x
    set_field Text1 0.5
    set_field Text2 0.5
    local from signalled hold
    from=$(record_lines)
    click Command2
    wait_keys "$from" 1 3 || true
    GUARD=$(guard_of "$APP_PID")
    wait_press
    signalled=$(now_ns)
    kill -"$1" "$APP_PID"
    sleep 2
    hold=$(holds_from "$from" | awk -v t="$signalled" '$2 == "-" || $2 > t' | tail -n 1)
    HIT=$([ -n "$hold" ] && echo yes || echo no)
    UP_MS=$(awk -v t="$signalled" '{print $2 == "-" ? "-" : int(($2 - t) / 1e6)}' <<<"$hold")
    REPEATS=$(awk -v t="$signalled" '$1 == "key" && $4 == "repeat" && $2 > t' "$KEYS" | wc -l)
}

for sig in KILL STOP; do
    log "SIG$sig while a key is down"
    # Up to ten tries: the signal comes after the receiver has seen the key
    # go down, which on a busy machine may be after its 40 ms.
    for _ in $(seq 1 10); do
        signal_during_hold "$sig"
        [ "$HIT" = yes ] && break
        log "the key was up before the signal: once more"
        if [ "$sig" = STOP ]; then
            kill -CONT "$APP_PID"
            sleep 0.3
            click Command2
        fi
        sleep 0.3
    done
    echo "MEASURED sway SIG$sig during a hold: $REPEATS repeats in 2 s, the key up ${UP_MS} ms after the signal"
    check "SIG$sig came while the key was down" test "$HIT" = yes
    check "the guard ran beside Tippomat ($GUARD)" test -n "$GUARD"
    check "SIG$sig: the window saw the key go up within 200 ms" \
        test "$UP_MS" != - -a "${UP_MS/-/0}" -lt 200
    check "SIG$sig: nothing repeated in the 2 s after ($REPEATS)" test "$REPEATS" -eq 0
    if [ "$sig" = KILL ]; then
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=
        check "the guard has ended with Tippomat" wait_for 3 eval "! kill -0 ${GUARD:-0} 2>/dev/null"
    else
        check "Tippomat is still stopped" test "$(awk '{print $3}' "/proc/$APP_PID/stat")" = T
        from=$(record_lines)
        kill -CONT "$APP_PID"
        check "once continued, Tippomat types on" wait_keys "$from" 3 5
        check "every character is x" all_keys_are x < <(keys_from "$from")
        click Command2
        sleep 0.3
    fi
    check "SIG$sig: nothing is held once Tippomat is gone or stopped by Stopp" \
        test "$(holds_from 1 | awk '$2 == "-"' | wc -l)" -eq 0
done
screenshot after
finish

#!/usr/bin/env bash
# Tippomat killed (SIGKILL: the OOM killer, kill -9, a crash) or stopped
# (SIGSTOP: a debugger) while its virtual keyboard holds a key, as the
# receiving Wayland window sees it: sway lets a dead client's keys up at
# once, so nothing repeats after SIGKILL; a stopped client's key stays down
# on sway and the window repeats it until Tippomat runs again (SIGCONT),
# which nothing outside Tippomat can change. Both counted over 2 s.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

start_sway us
start_receiver
xvfb_for_app

wait_press() {  # returns as soon as the receiver records the next key press
    grep -m 1 -q '^key' < <(timeout 2 tail -n 0 -f "$KEYS") || true
}

# signal_during_hold SIG: a run of 0.5 s waits, SIG sent as soon as the
# receiver saw a key go down; sets HIT (the key was still down when the
# signal went out) and REPEATS (the receiver's repeats in the 2 s after).
signal_during_hold() {
    [ -n "$APP_PID" ] || start_app
    choose_key x
    set_field Text1 0.5
    set_field Text2 0.5
    local from signalled
    from=$(record_lines)
    click Command2
    wait_keys "$from" 1 3 || true
    wait_press
    signalled=$(now_ns)
    kill -"$1" "$APP_PID"
    sleep 2
    HIT=$(holds_from "$from" | awk -v t="$signalled" '$2 == "-" || $2 > t {hit = 1} END {print hit ? "yes" : "no"}')
    REPEATS=$(awk -v t="$signalled" '$1 == "key" && $4 == "repeat" && $2 > t' "$KEYS" | wc -l)
    if [ "$1" = KILL ]; then
        wait "$APP_PID" 2>/dev/null || true
        APP_PID=
    else
        kill -CONT "$APP_PID"
        sleep 0.3
        click Command2
    fi
    sleep 0.3
}

for sig in KILL STOP; do
    log "SIG$sig while a key is down"
    # Up to ten tries: the signal comes after the receiver has seen the key
    # go down, which on a busy machine may be after its 40 ms.
    for _ in $(seq 1 10); do
        signal_during_hold "$sig"
        [ "$HIT" = yes ] && break
        log "the key was up before the signal: once more"
    done
    echo "MEASURED sway SIG$sig during a hold: $REPEATS repeats in 2 s"
    check "SIG$sig came while the key was down" test "$HIT" = yes
    [ "$sig" = STOP ] || check "SIGKILL: sway let the key up, nothing repeated" test "$REPEATS" -eq 0
    check "SIG$sig: nothing is held once Tippomat is gone or runs again" \
        test "$(holds_from 1 | awk '$2 == "-"' | wc -l)" -eq 0
done
screenshot after
finish

#!/usr/bin/env bash
# Keys through the portal are held down for a moment, so that a program
# that samples its key state once per frame (60 Hz, as many games do) sees
# them: at least 99 % of the keys at waits of 0.1 s, 95 % at 50 ms, less
# what a reference program holding keys as long loses at the same time on a
# busy machine; each key up before the next goes down. "Stopp" during a hold lets the key up at
# once; closing the window during a hold lets it up before the session is
# closed. Nothing is left held.
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"

start_desktop
start_stand_in
# The receiver reads its key state once per frame, 60 frames a second.
start_wayland_receiver --frames
start_xvfb
start_portal_app

# From line N of the receiver's record, the keys that typed TEXT (all when
# none is given): "<keys> <seen by a frame> <shortest hold ms> <longest hold
# ms> <keys down again before up> <keys still down>".
hold_stats() {
    awk -v from="$1" -v only="${2:-}" '
        NR < from || $3 == "-" || $4 == "repeat" || (only != "" && $3 != only) { next }
        $1 == "key" { if ($3 in at) overlap++; at[$3] = $2; keys++ }
        $1 == "up" && ($3 in at) {
            h = ($2 - at[$3]) / 1e6
            if (min == "" || h < min) min = h
            if (h > max) max = h
            if ($4 > 0) seen++
            delete at[$3]
        }
        END { held = 0; for (k in at) held++; printf "%d %d %.1f %.1f %d %d\n", keys, seen + 0, min, max, overlap + 0, held }' "$KEYS"
}

# Sleeps for a moment of 0 to 79 ms, so that what comes next lands at any
# point of an 80 ms wait: within a hold (40 ms) half of the time.
random_moment() { sleep "0.0$((RANDOM % 80 / 10))$((RANDOM % 10))"; }
# The last press's hold in ms, from the portal's log: its press to the
# release after it.
last_hold_ms() {
    awk '$2 == "NotifyKeyboardKeysym" { if ($5 == 1) down = $1; else if (down) up = $1 }
         END { printf "%.1f\n", (up - down) / 1e6 }' "$PORTAL_LOG"
}

choose_key h
for wait in 0.1 0.05; do
    log "waits of $wait s"
    set_field Text1 "$wait"
    set_field Text2 "$wait"
    hold_ms=$(awk -v w="$wait" 'BEGIN {h = w * 1000 / 2; print (h < 40 ? h : 40)}')
    from=$(record_lines)
    click Command2
    # Meanwhile the machine's floor: another key held as long and as often,
    # through the same portal, compositor and sampler, by a program that
    # does nothing else.
    /usr/bin/python3 "$PORTAL_DIR/held_keys.py" --keysym 0x6a --count 100 \
        --wait-ms "$(awk -v w="$wait" 'BEGIN {print w * 1000}')" --hold-ms "$hold_ms" \
        2>>"$E2E_OUT/held_keys.err" || fail "the reference keys could not be sent"
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for 60 eval '[ "$(hold_stats "$from" h | cut -d" " -f1)" -ge 100 ]' || true
    click Command2
    sleep 0.5
    read -r keys seen shortest longest overlaps held < <(hold_stats "$from" h)
    read -r floor_keys floor_seen _ < <(hold_stats "$from" j)
    floor=$((floor_keys ? floor_seen * 100 / floor_keys : 0))
    echo "wait $wait s: $keys keys, $seen seen by a 60 Hz sampler; holds $shortest to $longest ms;" \
        "meanwhile the reference's keys held $hold_ms ms: $floor_seen of $floor_keys seen"
    echo "$wait $keys $seen $shortest $longest $floor_keys $floor_seen" >>"$E2E_OUT/figures.txt"
    check "at least 100 keys" test "$keys" -ge 100
    check "the reference's 100 keys" test "$floor_keys" -eq 100
    # What a quiet machine gives; where even the reference loses keys on the
    # way, the same loss more, and a few keys of chance.
    need=$([ "$wait" = 0.1 ] && echo 99 || echo 95)
    [ "$floor" -ge 100 ] || need=$((need - (100 - floor) - 4))
    check "at least $need % seen" test $((seen * 100)) -ge $((keys * need))
    check "each key up before it goes down again" test "$overlaps" -eq 0
    check "nothing held after Stopp" test "$held" -eq 0
done

# Up to thirty tries, each a Stopp at a random moment of the run; a hold cut
# short shows that it came during one. About a third of the moments cut a
# hold by more than 5 ms (the click takes a moment to reach the key), so ten
# tries now and then saw fewer than two.
log "Stopp during a hold"
set_field Text1 0.08
set_field Text2 0.08
pointer_to $((APP_X + CTL_L[Command2] + CTL_W[Command2] / 2)) $((APP_Y + CTL_T[Command2] + CTL_H[Command2] / 2))
cut=0
for try in $(seq 1 30); do
    from=$(record_lines)
    xdotool click 1
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for 5 eval '[ "$(hold_stats "$from" | cut -d" " -f1)" -ge 2 ]' || true
    random_moment
    xdotool click 1
    sleep 0.3
    hold=$(last_hold_ms)
    read -r keys seen shortest longest overlaps held < <(hold_stats "$from")
    echo "try $try: the last hold $hold ms (portal), $held keys still down"
    check "nothing held after Stopp" test "$held" -eq 0
    awk -v h="$hold" 'BEGIN {exit !(h < 35)}' && cut=$((cut + 1))
    [ "$cut" -lt 2 ] || break
done
check "Stopp during a hold let the key up at once (twice)" test "$cut" -ge 2

# The same for closing the window, a new run each try.
log "the window closed during a hold"
cut=0
for try in $(seq 1 20); do
    mark=$(($(wc -l <"$PORTAL_LOG") + 1))
    from=$(record_lines)
    if [ "$try" -gt 1 ]; then
        start_portal_app
        set_field Text1 0.08
        set_field Text2 0.08
        choose_key h
    fi
    pointer_to $((APP_X + CTL_L[Command2] + CTL_W[Command2] / 2)) $((APP_Y + CTL_T[Command2] + CTL_H[Command2] / 2))
    xdotool click 1
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for 10 eval '[ "$(hold_stats "$from" | cut -d" " -f1)" -ge 2 ]' || true
    random_moment
    "$E2E_BIN/e2e_helper" close "$APP_WID"
    check "Tippomat ends" wait_for 10 app_ended
    APP_PID=
    sleep 0.3
    hold=$(last_hold_ms)
    last=$(awk -v from="$mark" 'NR >= from && ($2 == "NotifyKeyboardKeysym" || $2 == "session-close") {print $2, $5}' "$PORTAL_LOG" |
        tail -n 2 | tr '\n' '|')
    read -r keys seen shortest longest overlaps held < <(hold_stats "$from")
    echo "try $try: the last hold $hold ms (portal); then: $last; $held keys still down"
    check "the key let up, then the session closed" test "$last" = "NotifyKeyboardKeysym 0|session-close |"
    check "nothing held after closing" test "$held" -eq 0
    awk -v h="$hold" 'BEGIN {exit !(h < 35)}' && cut=$((cut + 1))
    [ "$cut" -lt 1 ] || break
done
check "closing during a hold let the key up at once" test "$cut" -ge 1
finish

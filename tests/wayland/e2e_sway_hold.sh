#!/usr/bin/env bash
# Keys held down for a moment through the virtual keyboard, as the receiving
# Wayland window sees them from its key events: "Stopp", F6, closing the
# window and SIGTSTP (Ctrl+Z in the terminal) while a key is down let it up
# at once and nothing stays held; while SIGTSTP keeps Tippomat suspended
# (2 s) the receiver repeats nothing, and once it continues (SIGCONT) nothing
# is typed until the user starts again; at a
# 1 ms wait each key is still pressed and released once per wait, never held
# across waits. Tippomat's window runs on an X server of its own (Xvfb), so
# that the receiver keeps the compositor's focus while Tippomat is clicked.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"

start_sway us
start_receiver --frames
xvfb_for_app
start_app --job

# The keys that are down at the end of the record.
still_down() { holds_from 1 | awk '$2 == "-"' | wc -l; }

# wait_press: returns as soon as the receiver records the next key press
# (or after 2 s).
wait_press() {
    grep -m 1 -q '^key' < <(timeout 2 tail -n 0 -f "$KEYS") || true
}

# end_during_hold HOW: a cycle of 80 ms waits (each key down for 40 ms) ended
# by HOW (stopp, f6, close or tstp) as soon as a key was seen going down;
# tstp: continued 2 s later, which sets REPEATED (the receiver's repeats
# meanwhile), SUSPENDED (whether Tippomat was) and TYPED_AFTER (keys in the
# second after it continued). Sets
# RESULT: "hit <ms from the end to the key's release>" when the key was still
# down as the end came ("hit held" when it never went up), else "miss"; the
# ms count from the moment the end had been sent (negative: up before that).
end_during_hold() {
    local how=$1 from started ended
    if [ -z "$APP_PID" ]; then  # closed by the try before
        start_app --job
        choose_key x
        set_field Text1 0.08
        set_field Text2 0.08
    fi
    from=$(record_lines)
    click Command2
    wait_keys "$from" 2 3 || { RESULT="no keys"; return 0; }
    wait_press
    # started: before the end was asked for; ended: once it had been sent
    case $how in
        stopp)
            started=$(click_at_now Command2)
            ended=$started
            ;;
        f6)
            started=$(now_ns)
            xdotool key F6
            ended=$(now_ns)
            ;;
        close)
            started=$(now_ns)
            "$E2E_BIN/e2e_helper" close "$APP_WID"
            ended=$(now_ns)
            wait_for 5 app_ended || true
            stop_pid "$APP_PID"
            APP_PID=
            ;;
        tstp)
            started=$(now_ns)
            kill -TSTP "$APP_PID"
            ended=$(now_ns)
            sleep 2
            REPEATED=$(awk -v from="$from" 'NR >= from && $1 == "key" && $4 == "repeat"' "$KEYS" | wc -l)
            SUSPENDED=$(awk '{print ($3 == "T") ? "yes" : "no"}' "/proc/$APP_PID/stat")
            kill -CONT "$APP_PID"
            local resumed
            resumed=$(record_lines)
            sleep 1
            TYPED_AFTER=$(keys_from "$resumed" | wc -l)
            ;;
    esac
    sleep 0.3
    holds_from "$from" >"$E2E_OUT/hold-$how.keys"
    RESULT=$(awk -v t="$started" -v e="$ended" '
        $1 < t && ($2 == "-" || $2 > t) {hit = 1; if ($2 == "-") print "hit held"; else printf "hit %.1f\n", ($2 - e) / 1e6}
        END {if (!hit) print "miss"}' "$E2E_OUT/hold-$how.keys")
}

# click_at_now CONTROL: a click; prints the moment the X server took it.
click_at_now() {
    "$E2E_BIN/e2e_helper" click $((APP_X + CTL_L[$1] + CTL_W[$1] / 2)) $((APP_Y + CTL_T[$1] + CTL_H[$1] / 2))
}

choose_key x
set_field Text1 0.08
set_field Text2 0.08
focus_receiver
for how in stopp f6 close tstp; do
    log "$how while a key is down"
    hits=0
    for try in $(seq 1 12); do
        end_during_hold "$how"
        result=$RESULT
        echo "try $try: $result"
        case $result in
            "hit held") fail "$how: the key stayed down" ;;
            hit*)
                hits=$((hits + 1))
                check "$how: the key went up at once (${result#hit } ms)" \
                    awk -v ms="${result#hit }" 'BEGIN {exit !(ms < 50)}'
                ;;
        esac
        check "$how: nothing is held afterwards" test "$(still_down)" -eq 0
        if [ "$how" = tstp ] && [ "$result" != "no keys" ]; then
            check "tstp: Tippomat was suspended" test "$SUSPENDED" = yes
            check "tstp: no repeat while suspended ($REPEATED)" test "$REPEATED" -eq 0
            check "tstp: nothing typed after SIGCONT until Start ($TYPED_AFTER)" test "$TYPED_AFTER" -eq 0
        fi
        [ "$hits" -ge 2 ] && break
        [ "$how" = close ] || sleep 0.2
    done
    check "$how came while a key was down (twice)" test "$hits" -ge 2
    check "$how: no message" test -z "$(message_box_wid)"
done

log "a 1 ms wait: each key down and up once per wait"
[ -n "$APP_PID" ] || start_app --job
choose_key x
set_field Text1 0.001
set_field Text2 0.001
from=$(record_lines)
click Command2
check "300 keys arrive" wait_keys "$from" 300 5
click Command2
sleep 0.3
holds_from "$from" >"$E2E_OUT/hold-1ms.keys"
awk -v from="$from" 'NR >= from && ($1 == "key" || $1 == "up") {print $1}' "$KEYS" >"$E2E_OUT/hold-1ms.order"
# shellcheck disable=SC2016 # an awk program
check "presses and releases take turns" \
    awk 'NR % 2 == 1 && $1 != "key" || NR % 2 == 0 && $1 != "up" {bad = 1} END {exit bad || NR % 2}' "$E2E_OUT/hold-1ms.order"
check "every key was x, none repeated" \
    test "$(grep -c -v ' x ' "$E2E_OUT/hold-1ms.keys")" -eq 0 -a "$(grep -c repeat "$KEYS")" -eq 0
check "nothing is held afterwards" test "$(still_down)" -eq 0
screenshot hold-1ms
finish

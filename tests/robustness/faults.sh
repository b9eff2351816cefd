#!/usr/bin/env bash
# Faults during a run: the window receiving the keys goes away, and Start
# and Stopp are clicked a thousand times in a burst. (The X server going away
# is x_server_gone.sh.)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_xvfb
start_receiver
# Tippomat runs in the output folder, where a core dump would land.
cd "$E2E_OUT"
ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"
start_app
choose_key x
check "the button's captions can be told apart" learn_captions
set_field Text1 0.05
set_field Text2 0.05

log "the receiving window closes during a run"
from=$(record_lines)
click Command2
focus_receiver
check "keys arrive in the receiver" wait_keys "$from" 5 3
# A second receiver under the pointer: when the focused window goes, the
# focus falls back to the root window and keys go to the window under the
# pointer.
KEYS2=$E2E_OUT/keys-second.txt
: >"$KEYS2"
"$E2E_BIN/key_receiver" 0 600 >>"$KEYS2" 2>"$E2E_OUT/receiver2.err" &
RECEIVER2_PID=$!
RECEIVER2_WID=$(wait_ready "$KEYS2")
pointer_to 150 660
focus_receiver
kill -KILL "$RECEIVER_PID"
wait "$RECEIVER_PID" 2>/dev/null || true
RECEIVER_PID=$RECEIVER2_PID
RECEIVER_WID=$RECEIVER2_WID
sleep 1.5
echo "focus now: $(xdotool getwindowfocus 2>&1)"
second=$(keys_from 1 "$KEYS2" | wc -l)
echo "keys in the second receiver after 1.5 s: $second"
check "Tippomat still runs" kill -0 "$APP_PID"
check "the keys go on, to the window that now takes them" test "$second" -ge 10
check "the button reads Stopp" test "$(caption)" = Stopp
focus_app
click Command2
check "the window answers" app_answers
check "the button reads Start" test "$(caption)" = Start
# A fresh receiver records from here on.
kill "$RECEIVER_PID" 2>/dev/null || true
wait "$RECEIVER_PID" 2>/dev/null || true
start_receiver

# storm N: N clicks on the start button as fast as xdotool sends them; then
# checks that the caption and the timer agree.
storm() {
    local n=$1 want=$2 t0 t1 seen
    focus_app
    pointer_to $((APP_X + CTL_L[Command2] + CTL_W[Command2] / 2)) $((APP_Y + CTL_T[Command2] + CTL_H[Command2] / 2))
    t0=$(now_ns)
    xdotool click --repeat "$n" --delay 2 1
    t1=$(now_ns)
    if [ "$want" = Start ]; then
        # Every click has been handled once the window answers a later
        # request.
        check "the window answers after $n clicks" app_answers 30
    else
        # A running cycle types into the window: wait for the button's
        # looks to stay the same for a second instead.
        local look prev
        prev=$(button_look)
        for _ in $(seq 1 30); do
            sleep 1
            look=$(button_look)
            [ "$look" = "$prev" ] && break
            prev=$look
        done
    fi
    seen=$(caption)
    echo "$n clicks in $(( (t1 - t0) / 1000000 )) ms; the button reads $seen" | tee -a "$E2E_OUT/storm.txt"
    check "after $n clicks the button reads $want" test "$seen" = "$want"
    from=$(record_lines)
    focus_receiver
    sleep 3
    local keys
    keys=$(keys_count "$from")
    echo "keys in the 3 s after the burst: $keys" | tee -a "$E2E_OUT/storm.txt"
    if [ "$seen" = Start ]; then
        check "no key with the button at Start" test "$keys" -eq 0
    else
        check "keys with the button at Stopp (about 60 in 3 s)" test "$keys" -ge 40
    fi
}

log "Start and Stopp clicked 1000 times in a burst"
storm 1000 Start
log "999 more: the cycle runs"
storm 999 Stopp
log "the last Stopp"
focus_app
click Command2
check "the window answers" app_answers
check "the button reads Start" test "$(caption)" = Start
from=$(record_lines)
focus_receiver
sleep 3
check "no key after the last Stopp" test "$(keys_count "$from")" -eq 0
check "the window answers" app_answers
check "no core file" test -z "$(ls core* 2>/dev/null)"
finish

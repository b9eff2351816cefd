#!/usr/bin/env bash
# The X server goes away while a cycle types a key every 50 ms, XGONE_RUNS
# times (default 3): each time Tippomat ends by itself, by exit and not by a
# signal, and leaves no core file. Two connections can notice first (Qt's and
# the key injector's), and the moment in the cycle varies, hence the repeats.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
RUNS=${XGONE_RUNS:-3}
# Tippomat runs in the output folder, where a core dump would land.
cd "$E2E_OUT"
ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"
for run in $(seq 1 "$RUNS"); do
    log "run $run of $RUNS"
    start_xvfb
    start_receiver
    start_app
    choose_key x
    set_field Text1 0.05
    set_field Text2 0.05
    click Command2
    from=$(record_lines)
    focus_receiver
    check "keys arrive" wait_keys "$from" 5 3
    # Somewhere within the next wait, not always at the same point of it.
    sleep "0.0$((RANDOM % 50 + 10))"
    kill -TERM "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
    wait_for 10 app_ended || true
    if kill -0 "$APP_PID" 2>/dev/null; then
        fail "Tippomat still runs 10 s after its X server went away"
        stop_app
    else
        status=0
        wait "$APP_PID" || status=$?
        APP_PID=
        echo "exit status $status: $(tr '\n' ' ' <tippomat.log)" | tee -a x_server_gone.txt
        check "Tippomat ended by exit, not by a signal (status $status)" test "$status" -lt 128
        check "no core file" test -z "$(ls core* 2>/dev/null)"
    fi
    kill "$RECEIVER_PID" 2>/dev/null || true
    wait "$RECEIVER_PID" 2>/dev/null || true
    RECEIVER_PID=
done
finish

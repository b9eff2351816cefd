#!/usr/bin/env bash
# Ended or stopped from outside:
# - during a run with a spare keycode lent (a Latin q on ru): SIGTERM,
#   SIGINT, SIGHUP and SIGQUIT each end Tippomat the way its close button
#   does: the keymap is as it was before the run, F6 is free for another
#   program, and the exit status is 128 plus the signal's number;
# - the moment a key goes down: SIGQUIT (Ctrl+\ in the terminal) lets it up
#   at once and ends Tippomat; SIGTSTP (Ctrl+Z), also twice in a row, lets it
#   up and stops the cycle before Tippomat suspends itself: nothing is down
#   and nothing repeats while it is suspended, and after SIGCONT the button
#   reads "Start" and nothing is typed until the user starts again.
# Started with every signal at its default, as from a terminal (a background
# job of a script would ignore SIGINT), and for SIGTSTP in a process group of
# its own, as a shell with job control starts it.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
HELPER_PID=
trap '[ -z "$HELPER_PID" ] || kill "$HELPER_PID" 2>/dev/null || true; cleanup' EXIT
start_xvfb
start_receiver

# Another program can take F6: its grab gets no BadAccess.
f6_free() {
    local first
    first=$(timeout 1 "$E2E_BIN/e2e_helper" grab-f6 2>/dev/null | head -n 1 || true)
    [ "$first" = grabbed ]
}
lent_keycode() { ! xmodmap -pke | cmp -s - "$1"; }
nothing_down() { [ -z "$("$E2E_BIN/e2e_helper" down)" ]; }
keycode_of() { xmodmap -pke | awk -v c="$1" '$4 == c && !k {k = $2} END {print k}'; }
# The process's state: R or S while it runs, T while it is stopped.
app_state() { awk '{print $3}' "/proc/$APP_PID/stat" 2>/dev/null; }
suspended() { [ "$(app_state)" = T ]; }
running() { [ -n "$(app_state)" ] && ! suspended; }

ended_as_by_close() {  # ended_as_by_close SIG: waits for the end, checks the status
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    check "the exit status is 128 + SIG$1 (got $status)" test "$status" -eq $((128 + $(kill -l "$1")))
}

for sig in TERM INT HUP QUIT; do
    log "SIG$sig during a run"
    setxkbmap us
    start_app --default-signal
    choose_key q
    set_field Text1 0.1
    set_field Text2 0.1
    setxkbmap ru
    before=$E2E_OUT/$sig-keymap-before.txt
    xmodmap -pke >"$before"
    from=$(record_lines)
    click Command2
    focus_receiver
    check "q arrives on ru" wait_keys "$from" 3 5
    check "a keycode is lent for it" lent_keycode "$before"
    check "F6 is Tippomat's while it runs" test -n "$(f6_free || echo held)"
    kill -"$sig" "$APP_PID"
    ended_as_by_close "$sig"
    xmodmap -pke >"$E2E_OUT/$sig-keymap-after.txt"
    check "the keymap is as before the run" cmp -s "$before" "$E2E_OUT/$sig-keymap-after.txt"
    check "F6 is free for another program" f6_free
    check "no key is down" nothing_down
done
setxkbmap us

# The signals of each row go to Tippomat one after the other the moment the
# server takes a key's press (waits of 0.3 s, each key down for 40 ms).
for signals in QUIT TSTP "TSTP TSTP"; do
    log "SIG${signals// / and SIG} while a key is down"
    start_app --job --default-signal
    choose_key x
    set_field Text1 0.3
    set_field Text2 0.3
    start_caption=$(button_pixels)
    numbers=()
    for sig in $signals; do numbers+=("$(kill -l "$sig")"); done
    out=$E2E_OUT/during-hold-${signals// /-}.txt
    : >"$out"
    "$E2E_BIN/e2e_helper" on-key "$(keycode_of x)" down signal "$APP_PID" "${numbers[@]}" >"$out" 2>&1 &
    HELPER_PID=$!
    wait_for 3 grep -q armed "$out" || true
    from=$(record_lines)
    click Command2
    focus_receiver
    wait "$HELPER_PID" || true
    HELPER_PID=
    read -r _ down _ acted _ up < <(grep '^down' "$out" || echo "down 0 acted 0 up -1")
    if [ "$up" -ge 0 ]; then
        echo "signalled $(((acted - down) / 1000)) us after the key went down, up $(((up - acted) / 1000)) us after the signal"
    else
        echo "signalled $(((acted - down) / 1000)) us after the key went down, still down a second later"
    fi
    sleep 0.2
    check "no key is down 200 ms after the signal" nothing_down
    sleep 1.8
    keys_from "$from" >"$E2E_OUT/keys-${signals// /-}.txt"
    late=$(awk -v t="$acted" '$1 > t + 1e8' "$E2E_OUT/keys-${signals// /-}.txt" | wc -l)
    check "no character in the 2 s after the signal, the held key not repeated ($late)" test "$late" -eq 0
    check "no key is down 2 s after the signal" nothing_down
    if [ "$signals" = QUIT ]; then
        ended_as_by_close QUIT
        check "F6 is free for another program" f6_free
        continue
    fi
    check "Tippomat is suspended" suspended
    screenshot "suspended-${signals// /-}"
    kill -CONT "$APP_PID"
    check "SIGCONT: it runs again" wait_for 2 running
    sleep 0.5
    check "and stays running: one suspension for all SIGTSTPs that came before it" running
    check "the button reads Start" test "$(button_pixels)" = "$start_caption"
    screenshot "continued-${signals// /-}"
    from=$(record_lines)
    focus_receiver
    sleep 1  # three waits of a running cycle
    check "nothing is typed until Start" test "$(keys_from "$from" | wc -l)" -eq 0
    click Command2
    focus_receiver
    check "Start types again" wait_keys "$from" 2 5
    click Command2
    stop_app
done
finish

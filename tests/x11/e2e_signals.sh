#!/usr/bin/env bash
# Ended from outside during a run with a spare keycode lent (a Latin q on
# ru): SIGTERM, SIGINT and SIGHUP each end Tippomat the way its close button
# does: the keymap is as it was before the run, F6 is free for another
# program, and the exit status is 128 plus the signal's number. Started with
# every signal at its default, as from a terminal (a background job of a
# script would ignore SIGINT).
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
start_receiver

# Another program can take F6: its grab gets no BadAccess.
f6_free() {
    local first
    first=$(timeout 1 "$E2E_BIN/e2e_helper" grab-f6 2>/dev/null | head -n 1 || true)
    [ "$first" = grabbed ]
}
lent_keycode() { ! xmodmap -pke | cmp -s - "$1"; }

for sig in TERM INT HUP; do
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
    status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    check "the exit status is 128 + SIG$sig (got $status)" test "$status" -eq $((128 + $(kill -l "$sig")))
    xmodmap -pke >"$E2E_OUT/$sig-keymap-after.txt"
    check "the keymap is as before the run" cmp -s "$before" "$E2E_OUT/$sig-keymap-after.txt"
    check "F6 is free for another program" f6_free
    check "no key is down" test -z "$("$E2E_BIN/e2e_helper" down)"
done
finish

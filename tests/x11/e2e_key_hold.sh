#!/usr/bin/env bash
# Keys held down for a moment, as programs that poll the keyboard need them:
# - a sampler looking at the server's key state 60 times a second (as a game
#   does) sees at least 99 % of the keys at waits of 0.1 s and at least 95 %
#   at 50 ms, on the us and de layouts, while the receiving window gets
#   exactly one character per press (presses the sampler missed while it
#   fell behind itself are left out; how many is printed);
# - "Stopp", F6 and closing the window while a key is down let it up at
#   once, before its hold would have ended, and leave nothing down;
# - at 1 ms waits each key goes down and up once per wait, never held
#   across a wait.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/key_sampling.sh"
: "${KEY_SAMPLER:?}"
HELPER_PID=
stop_helper() {
    if [ -n "$HELPER_PID" ]; then
        kill "$HELPER_PID" 2>/dev/null || true
        wait "$HELPER_PID" 2>/dev/null || true
        HELPER_PID=
    fi
}
trap 'stop_helper; stop_sampler; cleanup' EXIT
start_xvfb
setxkbmap us
start_receiver
start_app

keycode_of() { xmodmap -pke | awk -v c="$1" '$4 == c && !k {k = $2} END {print k}'; }
nothing_down() { [ -z "$("$E2E_BIN/e2e_helper" down)" ]; }

# sample LAYOUT CHAR WAIT N MIN_PERCENT: N keys at a fixed WAIT on LAYOUT.
sample() {
    local layout=$1 ch=$2 wait=$3 n=$4 percent=$5
    log "$ch on $layout, waits of $wait s"
    setxkbmap us
    choose_key "$ch"
    set_field Text1 "$wait"
    set_field Text2 "$wait"
    setxkbmap "$layout"
    local key samples=$E2E_OUT/sampler-$layout-$wait.txt from
    key=$(keycode_of "$ch")
    start_sampler "$samples"
    from=$(record_lines)
    click Command2
    focus_receiver
    wait_keys "$from" "$n" $((n / 5 + 10)) || true
    # Stopped right after a key went up, so that the last hold is not cut
    # short; with F6, since a click would take the focus, and the keys, to
    # Tippomat's window.
    "$E2E_BIN/e2e_helper" on-key "$key" up f6 >/dev/null
    sleep 0.3
    stop_sampler
    local pressed seen late typed
    read -r pressed seen late < <(sampled "$key" "$samples")
    keys_from "$from" >"$E2E_OUT/keys-$layout-$wait.txt"
    typed=$(wc -l <"$E2E_OUT/keys-$layout-$wait.txt")
    echo "SAMPLED $layout $ch $wait s: $pressed presses, $seen seen, $late missed while the sampler fell behind;" \
        "$(grep '^frames' "$samples")" | tee -a "$E2E_OUT/sampling.txt"
    check "$ch on $layout at $wait s: $seen of $((pressed - late)) seen (>= $percent %)" \
        at_least "$percent" "$seen" $((pressed - late))
    # The first keys may come before the focus has moved to the receiver:
    # counted from the first character on, by the server's time.
    local first last between
    read -r first last < <(awk -v f="$from" 'NR >= f && $1 == "key" && $8 != "-" {if (!a) a = $3; b = $3} END {print a + 0, b + 0}' "$KEYS")
    between=$(pressed_between "$key" "$samples" "$first" "$last")
    check "one character per press ($typed for $between presses since the first, $pressed in all)" \
        test "$typed" -eq "$between" -a "$typed" -ge $((pressed - 3))
    check "every character is $ch" all_keys_are "$ch" <"$E2E_OUT/keys-$layout-$wait.txt"
    check "nothing down after Stopp" nothing_down
}

sample us a 0.1 100 99
sample us a 0.05 100 95
sample de z 0.1 100 99
sample de z 0.05 100 95
setxkbmap us

# during_hold NAME ACTION...: starts a run of 1 s waits and, at the first
# key down, acts (e2e_helper on-key); sets HOLD_LINE to the helper's line.
during_hold() {
    local out=$E2E_OUT/during-hold-$1.txt key
    shift
    key=$(keycode_of x)
    : >"$out"
    "$E2E_BIN/e2e_helper" on-key "$key" down "$@" >"$out" 2>&1 &
    HELPER_PID=$!
    wait_for 3 grep -q armed "$out" || true
    click Command2
    focus_receiver
    wait_for 5 grep -q "^down" "$out" || true
    wait "$HELPER_PID" 2>/dev/null || true
    HELPER_PID=
    HOLD_LINE=$(grep '^down' "$out" || true)
}

start_with_x() {
    start_app
    choose_key x
    set_field Text1 1
    set_field Text2 1
}

# stop_during_hold Stopp|F6|close: a run stopped that way while its first
# key is down. Whether the key went up before its 40 ms hold would have
# ended tells only when the stop came early in the hold: up to three runs
# until one does (a loaded machine may act late). Sets HOLD_LINE.
stop_during_hold() {
    local down acted up
    for _ in 1 2 3; do
        case $1 in
            Stopp) during_hold "$1" click $((APP_X + CTL_L[Command2] + CTL_W[Command2] / 2)) \
                $((APP_Y + CTL_T[Command2] + CTL_H[Command2] / 2)) ;;
            F6) during_hold "$1" f6 ;;
            close) during_hold "$1" close "$APP_WID" ;;
        esac
        read -r _ down _ acted _ up <<<"$HOLD_LINE"
        [ -n "$acted" ] && [ $((acted - down)) -lt 15000000 ] && return 0
        log "the stop came $(((${acted:-0} - ${down:-0}) / 1000000)) ms into the hold; once more"
        if [ "$1" = close ]; then
            wait_for 5 app_ended || true
            stop_app
            start_with_x
        else
            sleep 1.3
        fi
    done
}

# released_at_once: HOLD_LINE says the key went up after the stop and
# before its hold would have ended.
released_at_once() {
    local down acted up
    read -r _ down _ acted _ up <<<"$HOLD_LINE"
    echo "stopped $(((acted - down) / 1000)) us after the key went down, up $(((up - acted) / 1000)) us later"
    [ "$up" -gt 0 ] && [ $((up - down)) -lt 40000000 ]
}

stop_app
start_with_x
for stop in Stopp F6; do
    log "$stop while a key is down"
    stop_during_hold "$stop"
    check "the key went up at once" released_at_once
    check "nothing is down" nothing_down
    acted=$(awk '{print $4}' <<<"$HOLD_LINE")
    sleep 1.3  # one wait and more: a running cycle would have typed
    # Half a wait after the stop (the key that was down may reach the
    # receiver after the stop).
    check "no key after $stop" test "$(keys_from 1 | awk -v t="${acted:-0}" '$1 > t + 5e8' | wc -l)" -eq 0
done

log "closing the window while a key is down"
stop_during_hold close
check "the key went up at once" released_at_once
check "nothing is down" nothing_down
check "Tippomat has ended" wait_for 5 app_ended
stop_app

log "1 ms waits: down and up once per wait"
start_app
choose_key x
set_field Text1 0.001
set_field Text2 0.001
raw=$E2E_OUT/raw-1ms.txt
"$E2E_BIN/e2e_helper" raw-keys "$(keycode_of x)" >"$raw" &
HELPER_PID=$!
for _ in $(seq 1 50); do grep -q ready "$raw" && break; sleep 0.05; done
from=$(record_lines)
click Command2
focus_receiver
sleep 1
xdotool key --delay 0 F6  # let go at once: F6 held grabs the keyboard for Tippomat
sleep 0.3
stop_helper
presses=$(grep -c '^press' "$raw" || true)
echo "$presses presses in about a second"
check "keys went at about one per ms" test "$presses" -ge 300
# shellcheck disable=SC2016 # an awk program
check "each press is let up before the next" \
    awk '$1 == "press" || $1 == "release" {if ($1 == prev) {print "twice in a row: " $1 " at " $2; bad = 1}; prev = $1} END {exit bad || prev != "release"}' "$raw"
typed=$(keys_from "$from" | wc -l)
# Those before the focus reached the receiver went to Tippomat's window.
check "no more characters than presses ($typed for $presses)" test "$typed" -le "$presses" -a "$typed" -ge $((presses / 2))
check "nothing is down" nothing_down
finish

#!/usr/bin/env bash
# The chosen character arrives as itself on the keyboard layouts us, de
# (y and z swapped), fr (digits need Shift, a and q swapped) and ru (no Latin
# letters at all: a spare keycode carries them), also when the layout changes
# while the cycle runs, with Caps Lock on, and with a modifier key held down.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
setxkbmap us
start_receiver
start_app
set_field Text1 0.1
set_field Text2 0.1

# send_on LAYOUT CHAR: the character chosen on us, typed on LAYOUT.
send_on() {
    local layout=$1 ch=$2
    setxkbmap us
    choose_key "$ch"
    setxkbmap "$layout"
    local from
    from=$(record_lines)
    click Command2
    focus_receiver
    if wait_keys "$from" 3 3; then
        click Command2
        keys_from "$from" | sed -n '1,3p' >"$E2E_OUT/$layout-$ch.keys"
        check "$ch on $layout" all_keys_are "$ch" <"$E2E_OUT/$layout-$ch.keys"
    else
        click Command2
        fail "$ch on $layout: the keys did not arrive"
    fi
    sleep 0.2
}

for ch in a A z Z 1 0 m; do send_on us "$ch"; done
for ch in y Y z Z 7 0; do send_on de "$ch"; done
for ch in a A q Q m M 1 0 9 w; do send_on fr "$ch"; done
for ch in a A z Q m 5 0; do send_on ru "$ch"; done

log "the keycodes differ, so each layout's own key was used"
keycode_of() { awk 'NR == 1 {print $3}' "$E2E_OUT/$1.keys"; }
check "z: another key on de than on us" test "$(keycode_of us-z)" != "$(keycode_of de-z)"
check "0: another key on fr (with Shift) than on us" test "$(keycode_of us-0)" = "$(keycode_of fr-0)" -a "$(awk 'NR == 1 {print $4}' "$E2E_OUT/fr-0.keys")" != 0
check "a on ru: a key that is no key of us" test "$(keycode_of us-a)" != "$(keycode_of ru-a)"

log "the spare key is given back after use"
sleep 0.6
xkbcomp -xkb "$DISPLAY" - 2>/dev/null | grep -c "key <I[0-9]*>.*\[ *[aA]" >"$E2E_OUT/spare-left.txt" || true
check "no Latin letter left on a spare key" test "$(cat "$E2E_OUT/spare-left.txt")" -eq 0

log "a layout change while the cycle runs"
# Switched right after a key, well before the next one is due: a switch at
# the very moment of a key may meet it on its way out, with either layout.
setxkbmap us
choose_key z
set_field Text1 0.4
set_field Text2 0.4
from=$(record_lines)
click Command2
focus_receiver
wait_keys "$from" 3 3 || true
setxkbmap de
switched=$(now_ns)
wait_keys "$from" 6 3 || true
click Command2
keys_from "$from" >"$E2E_OUT/switch.keys"
check "every key is z" all_keys_are z <"$E2E_OUT/switch.keys"
check "after the switch, the German z key" test "$(awk -v t="$switched" '$1 > t {print $3}' "$E2E_OUT/switch.keys" | sort -u)" = "$(keycode_of de-z)"
set_field Text1 0.1
set_field Text2 0.1

log "Caps Lock on"
setxkbmap us
for ch in a B 3; do
    choose_key "$ch"  # chosen with Caps Lock off, sent with it on
    press Caps_Lock
    from=$(record_lines)
    click Command2
    focus_receiver
    wait_keys "$from" 3 3 || true
    # Stopped first: while a key is down, Caps Lock is off.
    click Command2
    mods=$("$E2E_BIN/e2e_helper" mods)
    press Caps_Lock
    check "$ch with Caps Lock on" all_keys_are "$ch" < <(keys_from "$from" | sed -n '1,3p')
    check "Caps Lock is on again after $ch is sent" grep -q "locked 2 " <<<"$mods"
done

log "a modifier key held down"
for held in Shift_L Control_L; do
    choose_key k
    from=$(record_lines)
    click Command2
    focus_receiver
    xdotool keydown "$held"
    wait_keys "$from" 3 3 || true
    # Stopped first: while a key is down, the user's modifier is up.
    click Command2
    mods=$("$E2E_BIN/e2e_helper" mods)
    xdotool keyup "$held"
    check "k with $held held" all_keys_are k < <(keys_from "$from" | sed -n '1,3p')
    check "k with $held held arrives without modifiers" test "$(keys_from "$from" | sed -n '1,3p' | awk '{print $4}' | sort -u)" = 0
    check "$held is held again after the keys" test "$(awk '{print $2}' <<<"$mods")" != 0
done
finish

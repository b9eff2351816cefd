#!/usr/bin/env bash
# On a wlroots compositor (headless sway) the keys take Tippomat's own virtual
# keyboard and arrive in a native Wayland window as exactly the chosen
# character, whatever layout the user types with: a letter, a capital letter,
# a digit (which needs Shift on fr), also when the user's keyboard typed in
# between; none after "Stopp"; a key chosen during the run is typed from the
# next wait on. The same keys reach an X11 window through XWayland.
# Usage: e2e_sway_keys.sh LAYOUT (us, de or fr)
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"
LAYOUT=$1

# The characters to send, and a key of the user's keyboard (evdev code) with
# what it types on this layout.
case $LAYOUT in
    us) CHARS="a Z 7" USER_KEY=44 USER_TEXT=z ;;
    de) CHARS="z Y 7" USER_KEY=44 USER_TEXT=y ;;   # y and z change places
    fr) CHARS="q A 1" USER_KEY=2 USER_TEXT='&' ;;  # the digits need Shift
    *) echo "unknown layout $LAYOUT" >&2; exit 2 ;;
esac

start_sway "$LAYOUT"
start_receiver
start_app
set_field Text1 0.4
set_field Text2 0.4

count_of() { awk -v want="$1" '$2 == want {n++} END {print n + 0}'; }

for ch in $CHARS; do
    log "$ch on $LAYOUT"
    choose_key "$ch"
    from=$(record_lines)
    click Command2
    focus_receiver
    check "the first $ch arrives" wait_keys "$from" 1 3
    # The user types on the real keyboard between two keys of the cycle.
    "$WAYLAND_BIN/layout_keyboard" "$LAYOUT" "$USER_KEY"
    waited=0
    while [ "$(keys_from "$from" | count_of "$ch")" -lt 3 ] && [ $waited -lt 60 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
    [ "$ch" = "$(echo "$CHARS" | cut -d' ' -f1)" ] && screenshot "running-$LAYOUT"
    click Command2
    keys_from "$from" >"$E2E_OUT/$LAYOUT-$ch.keys"
    check "three $ch arrive" test "$(count_of "$ch" <"$E2E_OUT/$LAYOUT-$ch.keys")" -ge 3
    check "the user's key typed $USER_TEXT (the layout was active)" \
        test "$(count_of "$USER_TEXT" <"$E2E_OUT/$LAYOUT-$ch.keys")" -eq 1
    check "nothing else arrived" test "$(wc -l <"$E2E_OUT/$LAYOUT-$ch.keys")" -eq \
        $(($(count_of "$ch" <"$E2E_OUT/$LAYOUT-$ch.keys") + 1))
    sleep 0.1
    stopped=$(record_lines)
    sleep 1
    check "no key after Stopp" test "$(keys_from "$stopped" | wc -l)" -eq 0
done
screenshot "stopped-$LAYOUT"

log "a new key chosen during the run"
set_field Text1 1
set_field Text2 1
choose_key b
from=$(record_lines)
click Command2
focus_receiver
check "a b arrives" wait_keys "$from" 1 3
# Right after a key, so the choice is made well within the wait; once the key
# is up again: XWayland gives a window that gains the focus the keys held at
# that moment, and a b held into Tippomat's window could be chosen instead.
# The user's keyboard first: after Tippomat's keys XWayland may hold
# Tippomat's keymap, on which xdotool's c is another key of XTest's.
for _ in $(seq 1 40); do tail -n 1 "$KEYS" | grep -q '^up' && break; sleep 0.005; done
user_keymap_to_app
choose_key c
changed_at=$(now_ns)
changed=$(record_lines)
focus_receiver
check "three more keys arrive" wait_keys "$changed" 3 5
click Command2
keys_from "$from" | awk -v t="$changed_at" '$1 < t' >"$E2E_OUT/before-change.keys"
keys_from "$changed" >"$E2E_OUT/after-change.keys"
check "the keys before the choice are b" all_keys_are b <"$E2E_OUT/before-change.keys"
check "the keys after it are c" all_keys_are c <"$E2E_OUT/after-change.keys"
check "no message box" test -z "$(message_box_wid)"

# On us only: xdotool's keys into Tippomat go through XTest's own keyboard,
# whose keymap is us while XWayland reports the user's; on de and fr they
# would choose other keys than asked for (a fault of the test's driver).
if [ "$LAYOUT" = us ]; then
    log "an X11 window through XWayland gets the same characters"
    X_KEYS=$E2E_OUT/x11-keys.txt
    "$E2E_BIN/key_receiver" 0 0 >"$X_KEYS" 2>"$E2E_OUT/x11-receiver.err" &
    X_RECEIVER_PID=$!
    wait_ready "$X_KEYS" >/dev/null
    set_field Text1 0.3
    set_field Text2 0.3
    for ch in $CHARS; do
        # The key is chosen on the user's keyboard, as a user does: XWayland held
        # Tippomat's keymap after its keys, on which xdotool's keys mean others.
        user_keymap_to_app
        choose_key "$ch"
        from=$(record_lines "$X_KEYS")
        click Command2
        swaymsg -q '[title="^key receiver$"] focus'
        wait_keys "$from" 2 3 "$X_KEYS" || true
        click Command2
        keys_from "$from" "$X_KEYS" >"$E2E_OUT/x11-$ch.keys"
        check "two $ch arrive in the X11 window" test "$(wc -l <"$E2E_OUT/x11-$ch.keys")" -ge 2
        check "they are $ch" all_keys_are "$ch" <"$E2E_OUT/x11-$ch.keys"
    done
    screenshot "x11-window-$LAYOUT"
    stop_pid "$X_RECEIVER_PID"
fi
finish

#!/usr/bin/env bash
# A Wayland session without XWayland (headless sway, XWayland off): no X
# display can be reached, so Tippomat opens its window on the compositor
# itself. Driven with the keyboard alone (sway's seat, through the tests'
# own virtual keyboard): the key chosen, the bounds entered, Start; the keys
# arrive in a native Wayland window; "Stopp" ends them. Screenshots of the
# window.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"
start_sway_without_xwayland us
start_receiver

# The user's keys, as evdev codes on the us layout, into the focused window;
# a Shift first, which types nothing: the window may drop the first key of a
# keyboard that just joined the seat.
keys() { "$WAYLAND_BIN/layout_keyboard" us 42 "$@"; }
SPACE=57 TAB=15 KEY_A=30 ZERO=11 DOT=52 THREE=4
app_shown() { swaymsg -t get_tree | grep -q '"app_id": "org.tippomat.tippomat"'; }
focus_app() { swaymsg -q '[app_id="org.tippomat.tippomat"] focus'; }

"$TIPPOMAT" >"$E2E_OUT/tippomat.log" 2>&1 &
APP_PID=$!
check "the window opens on Wayland" wait_for 10 app_shown
check "Tippomat runs" kill -0 "$APP_PID"
swaymsg -t get_tree >"$E2E_OUT/tree.json"
# shell and title of the window with Tippomat's application id
window_facts() {
    /usr/bin/python3 -c '
import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(open(sys.argv[1]))):
    if node.get("app_id") == "org.tippomat.tippomat":
        print(node.get("shell"), node.get("name"))' "$E2E_OUT/tree.json"
}
check "... as a native Wayland window (xdg-shell), titled Tippomat" test "$(window_facts)" = "xdg_shell Tippomat"
sleep 0.5
screenshot window

log "keyboard alone: key a, bounds 0.3, Start"
focus_app
sleep 0.3
keys $SPACE $KEY_A                   # "Taste neu festlegen", then a
keys $TAB $ZERO $DOT $THREE          # first field (its text selected)
keys $TAB $TAB $ZERO $DOT $THREE     # past Start to the second field
keys $TAB $TAB $TAB                  # round to Start
screenshot chosen
from=$(record_lines)
keys $SPACE
focus_receiver
check "keys arrive in the native Wayland window" wait_keys "$from" 3 5
check "they are a" all_keys_are a < <(keys_from "$from")
first=$(keys_from "$from" | awk 'NR == 1 {print $1}')
third=$(keys_from "$from" | awk 'NR == 3 {print $1}')
check "0.3 s apart" awk -v d="$(((third - first) / 2))" 'BEGIN {exit !(d >= 280e6 && d < 400e6)}'
focus_app
sleep 0.3
screenshot running
keys $SPACE
sleep 0.4  # a key already on its way
stopped=$(record_lines)
sleep 1
check "no key after Stopp" test "$(keys_from "$stopped" | wc -l)" -eq 0
screenshot stopped
check "Tippomat still runs" kill -0 "$APP_PID"
finish

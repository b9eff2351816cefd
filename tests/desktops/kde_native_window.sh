#!/usr/bin/env bash
# Real KDE Plasma 5.27 without XWayland, its global shortcuts on: no X
# display can be reached, so Tippomat opens its window on KWin itself. Driven
# with the keyboard alone (through KWin, as a user's): the key chosen, the
# bounds entered, Start. Its keys go through the RemoteDesktop portal into a
# native Wayland window, and F6, taken through the GlobalShortcuts portal,
# stops the cycle from there; the tooltip of "Stopp" promises F6 from every
# window. Screenshots of the window.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_kde --global-shortcuts --without-xwayland
start_receiver
start_kde_keyboard

# The user's keys, as keysyms, into the window KWin gives them to.
keys() {
    local keysym
    for keysym in "$@"; do kde_key "$keysym"; done
}
SPACE=0020 TAB=ff09 KEY_A=0061 ZERO=0030 DOT=002e THREE=0033 F6=ffc3
focus_app() {
    kwin_script focus-tippomat \
        'for (const w of workspace.clientList()) { if (w.caption == "Tippomat") { workspace.activeClient = w; } }'
}
app_shown() { user Names string:Tippomat | grep -q '"push button: Start"'; }
tooltip() { user Description string:Tippomat string:Stopp | sed -n 's/^ *string "\(.*\)"$/\1/p'; }
f6_in_receiver() { awk -v from="$1" 'NR >= from && $1 == "key" && $3 == "-"' "$KEYS" | grep -q .; }
no_f6_in_receiver() { ! f6_in_receiver "$1"; }

"${TAGGED[@]}" env WAYLAND_DISPLAY="$WL_DISPLAY" "$TIPPOMAT" >"$E2E_OUT/tippomat.log" 2>&1 &
APP_PID=$!
check "the window opens on KWin itself" wait_for 30 app_shown
check "... with no X display to be had" test -z "${DISPLAY:-}"
check "Tippomat runs" app_running

log "keyboard alone: key a, bounds 0.3, Start"
focus_app
sleep 0.5
keys $SPACE $KEY_A                 # "Taste neu festlegen", then a
keys $TAB $ZERO $DOT $THREE        # first field (its text selected)
keys $TAB $TAB $ZERO $DOT $THREE   # past Start to the second field
keys $TAB $TAB $TAB                # round to Start
check "the key is A" key_label_is A
check "the first field reads 0.3" test "$(field_text 1)" = 0.3
check "the second field reads 0.3" test "$(field_text 2)" = 0.3
settled_screenshot chosen
from=$(record_lines)
keys $SPACE
check "the cycle runs: the button reads Stopp" wait_for 5 caption_is Stopp
focus_receiver
check "keys arrive in the native Wayland window" wait_keys "$from" 3 10
check "they are a" all_keys_are a < <(keys_from "$from")
check "the tooltip promises F6 from every window" \
    test "$(tooltip)" = "Stopp – auch mit F6 aus jedem Fenster"
settled_screenshot running

log "F6 in the Wayland window"
f6_from=$(record_lines)
keys $F6
check "F6 stops the cycle: the button reads Start" wait_for 5 caption_is Start
sleep 0.4  # a key already on its way
stopped=$(record_lines)
sleep 1.5
check "no key after F6" test "$(keys_from "$stopped" | wc -l)" -eq 0
check "F6 did not reach the Wayland window" no_f6_in_receiver "$f6_from"
from=$(record_lines)
keys $F6
check "stopped, F6 reaches the Wayland window" wait_for 5 f6_in_receiver "$from"
settled_screenshot stopped
check "Tippomat still runs" app_running
finish

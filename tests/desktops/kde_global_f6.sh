#!/usr/bin/env bash
# Real KDE Plasma 5.27 with its global shortcuts on (KWin with kglobalaccel,
# as in every Plasma session): Tippomat takes F6 through the desktop's
# GlobalShortcuts portal while the cycle runs. F6, typed on a keyboard that
# goes through KWin, stops the cycle wherever the focus is, in a native
# Wayland window as in an X11 one, and reaches neither; stopped, F6 is the
# focused window's own key again. The tooltip of "Stopp" promises F6 from
# every window, and System Settings lists the shortcut ("Tippomat anhalten",
# F6) under Tippomat's name.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
needs kcmshell5
start_kde --global-shortcuts
start_receiver
start_app
set_field Text1 0.3
set_field Text2 0.3
choose_key b
start_x11_receiver 40 40
start_kde_keyboard
PORTAL_LOG=$E2E_OUT/session-services.log

press_f6() { kde_key ffc3; }
# F6 presses a record got from line FROM on: the Wayland receiver's (a key
# that typed nothing), or the X11 receiver's (its keysym).
f6_in_receiver() { awk -v from="$1" 'NR >= from && $1 == "key" && $3 == "-"' "$KEYS" | grep -q .; }
f6_in_x11_receiver() { awk -v from="$1" 'NR >= from && $1 == "key" && $5 == "ffc3"' "$X11_KEYS" | grep -q .; }
no_f6_in_receiver() { ! f6_in_receiver "$1"; }
no_f6_in_x11_receiver() { ! f6_in_x11_receiver "$1"; }
tooltip() { user Description string:Tippomat string:Stopp | sed -n 's/^ *string "\(.*\)"$/\1/p'; }
start_cycle() {
    click Command2
    if ! wait_for 3 caption_is Stopp; then
        log "the button still reads Start: the user clicks again"
        click Command2
    fi
    check "the cycle runs: the button reads Stopp" wait_for 5 caption_is Stopp
}

log "a native Wayland window has the focus"
from=$(record_lines)
start_cycle
focus_receiver
check "keys arrive in the Wayland window" wait_keys "$from" 3 10
check "they are b" all_keys_are b < <(keys_from "$from")
check "the tooltip promises F6 from every window" \
    test "$(tooltip)" = "Stopp – auch mit F6 aus jedem Fenster"
check "the portal bound it when the session was made" grep -q 'CreateSession called' "$PORTAL_LOG"
check "... and was not asked to bind again (Plasma 5.27 would open System Settings)" \
    test "$(grep -c 'BindShortcuts called' "$PORTAL_LOG")" -eq 0
f6_from=$(record_lines)
press_f6
check "F6 stops the cycle: the button reads Start" wait_for 5 caption_is Start
sleep 0.4  # a key already on its way
stopped=$(record_lines)
sleep 1.5
check "no key after F6" test "$(keys_from "$stopped" | wc -l)" -eq 0
check "F6 did not reach the Wayland window" no_f6_in_receiver "$f6_from"
settled_screenshot stopped-by-f6

log "stopped: F6 is the Wayland window's own key"
from=$(record_lines)
press_f6
check "F6 reaches the Wayland window" wait_for 5 f6_in_receiver "$from"
sleep 1
check "and starts nothing" caption_is Start
check "no key" test "$(keys_from "$from" | wc -l)" -eq 0
check "no tooltip" test -z "$(tooltip)"

log "an X11 window has the focus"
from=$(record_lines "$X11_KEYS")
start_cycle
check "the X11 window gets the focus" focus_x11_receiver
check "keys arrive in the X11 window" wait_keys "$from" 3 10 "$X11_KEYS"
f6_from=$(record_lines "$X11_KEYS")
press_f6
check "F6 stops the cycle there too" wait_for 5 caption_is Start
sleep 0.4
stopped=$(record_lines "$X11_KEYS")
sleep 1.5
check "no key after F6" test "$(keys_from "$stopped" "$X11_KEYS" | wc -l)" -eq 0
check "F6 did not reach the X11 window" no_f6_in_x11_receiver "$f6_from"
from=$(record_lines "$X11_KEYS")
press_f6
check "stopped, F6 reaches the X11 window" wait_for 5 f6_in_x11_receiver "$from"

log "where KDE lists the shortcut: System Settings, Shortcuts"
start_cycle
"${TAGGED[@]}" env WAYLAND_DISPLAY="$WL_DISPLAY" QT_QPA_PLATFORM=wayland kcmshell5 kcm_keys --args Tippomat \
    >"$E2E_OUT/kcmshell.log" 2>&1 &
# shellcheck disable=SC2317 # called through wait_for
settings_shown() {
    user Names string:kcmshell5 >"$E2E_OUT/kcmshell-names.txt" &&
        grep -q '"label: Tippomat anhalten:"' "$E2E_OUT/kcmshell-names.txt"
}
check "the shortcuts page shows the shortcut Tippomat anhalten" wait_for 30 settings_shown
settled_screenshot shortcut-listed
check "... in the list under Tippomat" grep -q '"list item: Tippomat"' "$E2E_OUT/kcmshell-names.txt"
check "... with F6" grep -q '"check box: Default shortcut F6 is enabled."' "$E2E_OUT/kcmshell-names.txt"
kwin_script close-settings \
    'for (const w of workspace.clientList()) { if (w.resourceClass == "kcmshell5") { w.closeWindow(); } }'
focus_app
click Command2
check "stopped" wait_for 5 caption_is Start
finish

#!/usr/bin/env bash
# Real KDE Plasma: Tippomat started outside an app scope of the desktop's
# launcher (no application id) gets the remote control at once; the desktop
# tells the user in a notification and asks nothing. The keys arrive in a
# native Wayland window; none after "Stopp".
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_kde --shell
start_receiver
start_app 620 480
screenshot window

set_field Text1 0.3
set_field Text2 0.3
choose_key a
from=$(record_lines)
record_notifications
click Command2
focus_receiver
check "keys arrive in the Wayland window, nobody having answered anything" wait_keys "$from" 2 10
check "they are a" all_keys_are a < <(keys_from "$from")
check "no dialog of the desktop" gone xdg-desktop-portal-kde "Remote control requested"
check "a notification tells the user" wait_for 10 shown plasmashell "Remote control session started"
screenshot notification
cat "$NOTIFICATIONS"
check "it comes from the portal, naming no program" grep -q 'string "KDE Portal Integration"' "$NOTIFICATIONS"

log "Stopp"
click Command2
sleep 0.4  # a key already on its way
stopped=$(record_lines)
check "the button reads Start" caption_is Start
sleep 1.5
check "no key after Stopp" test "$(keys_from "$stopped" | wc -l)" -eq 0
check "the session stays for the next Start: its tray item too" \
    test "$(user TrayItems | grep -c StatusNotifierItem)" -eq 1
screenshot stopped

log "the window closed: the session ends with it"
kwin_script close-tippomat \
    'for (const w of workspace.clientList()) { if (w.caption == "Tippomat") { w.closeWindow(); } }'
check "Tippomat ends" wait_for 10 eval '! app_running'
# shellcheck disable=SC2016 # expanded by eval at each try
check "the tray item goes" wait_for 10 eval '[ "$(user TrayItems | grep -c StatusNotifierItem)" -eq 0 ]'
finish

#!/usr/bin/env bash
# Real KDE Plasma, Tippomat started as from the menu (the launcher's app scope
# names it org.tippomat.tippomat, its desktop entry installed): the first
# Start asks in KDE's dialog, which names Tippomat; the user shares, and the
# keys arrive.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
as_if_launched
start_desktop_with_app kde

set_field Text1 0.3
set_field Text2 0.3
choose_key a
from=$(record_lines)
click Command2
check "the desktop asks in its dialog" wait_for 20 shown xdg-desktop-portal-kde "Remote control requested"
check "which names Tippomat" \
    wait_for 5 eval 'user Names string:xdg-desktop-portal-kde | grep -q "Tippomat requested access to remotely control"'
settled_screenshot dialog
sleep 1
check "no key before the user shares" test "$(keys_from "$from" | wc -l)" -eq 0
check "the user shares" user_acts xdg-desktop-portal-kde Share Press
focus_receiver
check "keys arrive" wait_keys "$from" 2 10
check "they are a" all_keys_are a < <(keys_from "$from")
click Command2
finish

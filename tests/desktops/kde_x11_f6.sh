#!/usr/bin/env bash
# Real KDE Plasma: the portal's keys reach an X11 window on XWayland as well
# as Wayland ones. F6, typed on a keyboard that goes through KWin, stops the
# cycle where an X11 window has the focus (the grab is XWayland's); with a
# Wayland window focused F6 is that window's key and the cycle goes on.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app kde
set_field Text1 0.3
set_field Text2 0.3
choose_key b
start_x11_receiver 40 40
start_kde_keyboard

after_start() { :; }
press_f6() { kde_key ffc3; }
source "$(dirname "${BASH_SOURCE[0]}")/x11_f6_steps.sh"
finish

#!/usr/bin/env bash
# Real GNOME: the portal's keys reach an X11 window on XWayland as well as
# Wayland ones. F6 stops the cycle where an X11 window has the focus (the
# grab is XWayland's); with a Wayland window focused F6 is that window's key
# and the cycle goes on.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app gnome
set_field Text1 0.3
set_field Text2 0.3
choose_key b
start_x11_receiver 380 60
after_start() { check "the desktop asks, the user shares" answer_gnome_dialog share; }
press_f6() { press F6; }
source "$(dirname "${BASH_SOURCE[0]}")/x11_f6_steps.sh"
finish

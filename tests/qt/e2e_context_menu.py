#!/usr/bin/python3
"""The open context menu of a bound field, read through AT-SPI as a screen
reader meets it: Qt lists no menu among the application's windows, it tells
of one by the focus moving into it. Down is pressed, as a user walks the
menu; the item that takes the focus leads to its menu, whose items' names
are printed one a line, in order. Fails when no item of Tippomat's takes the
focus within 5 s.

Run by e2e_context_menu.sh once the menu is open.

Usage: e2e_context_menu.py APP_PID
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_PID = int(sys.argv[1])
focused = []


def on_focus(event):
    if event.detail1 == 1 and event.source.get_process_id() == APP_PID:
        focused.append(event.source)


listener = Atspi.EventListener.new(on_focus)
listener.register("object:state-changed:focused")
subprocess.run(["xdotool", "key", "Down"], check=True)

deadline = time.monotonic() + 5
item = None
while item is None and time.monotonic() < deadline:
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)
    item = next((s for s in focused if s.get_role_name() == "menu item"), None)
    time.sleep(0.02)
if item is None:
    print("no menu item of Tippomat's took the focus", file=sys.stderr)
    sys.exit(1)
menu = item.get_parent()
print(f"focused: {item.get_name()!r} in a {menu.get_role_name()}", file=sys.stderr)
for i in range(menu.get_child_count()):
    child = menu.get_child_at_index(i)
    if child.get_role_name() == "menu item":
        print(child.get_name())

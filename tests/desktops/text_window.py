#!/usr/bin/python3
"""A native text window of the desktop's own kind (GTK 4 on Wayland), where
the keys typed into it can be seen in a screenshot.

Prints "ready" once shown and "text <its text>" at every change.
Usage: text_window.py TITLE
"""
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gtk  # noqa: E402


def main():
    title = sys.argv[1] if len(sys.argv) > 1 else "Notes"
    app = Gtk.Application(application_id="org.tippomat.TestNotes")

    def activate(application):
        window = Gtk.ApplicationWindow(application=application, title=title)
        window.set_default_size(300, 160)
        view = Gtk.TextView()
        view.set_wrap_mode(Gtk.WrapMode.CHAR)
        view.set_monospace(True)
        buffer = view.get_buffer()
        buffer.connect("changed", lambda b: print("text", b.get_text(b.get_start_iter(), b.get_end_iter(), False),
                                                 flush=True))
        window.set_child(view)
        window.connect("map", lambda w: print("ready", flush=True))
        window.present()

    app.connect("activate", activate)
    app.run([])


if __name__ == "__main__":
    main()

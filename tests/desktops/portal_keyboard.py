#!/usr/bin/python3
"""The user's keyboard on KDE Plasma: a keyboard through the desktop's own
RemoteDesktop portal (KWin's fake input underneath), so that its keys reach
whatever KWin gives them to, as a real keyboard's do. KDE asks nothing of a
program outside a sandbox, so it is there at once.

Reads keysyms in hex from stdin, one a line, and taps each key.
Prints "ready" once the session runs, "sent <keysym>" after each key.
"""
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = dbus.Interface(bus.get_object(PORTAL, PORTAL_PATH), REMOTE_DESKTOP)
    sender = bus.get_unique_name()[1:].replace(".", "_")
    loop = GLib.MainLoop()
    tokens = iter(range(1, 100))

    def ask(method, *arguments, **options):
        token = "keyboard%d" % next(tokens)
        answer = {}

        def response(code, results):
            answer["code"], answer["results"] = int(code), results
            loop.quit()

        bus.add_signal_receiver(response, "Response", "org.freedesktop.portal.Request",
                                path="%s/request/%s/%s" % (PORTAL_PATH, sender, token))
        options["handle_token"] = token
        getattr(portal, method)(*arguments, options)
        GLib.timeout_add_seconds(10, loop.quit)
        loop.run()
        if answer.get("code") != 0:
            sys.exit("%s: no session (%s)" % (method, answer.get("code")))
        return answer["results"]

    session = dbus.ObjectPath(ask("CreateSession", session_handle_token="keyboard")["session_handle"])
    ask("SelectDevices", session, types=dbus.UInt32(1))
    ask("Start", session, "")
    print("ready", flush=True)
    for line in sys.stdin:
        keysym = int(line, 16)
        for state in (1, 0):
            portal.NotifyKeyboardKeysym(session, {}, keysym, dbus.UInt32(state))
            time.sleep(0.03)
        print("sent", line.strip(), flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Holds one key down again and again through the RemoteDesktop portal.

The reference beside Tippomat in the hold test: the same portal (the
stand-in), compositor and sampling window, keys held as long and as often as
Tippomat holds them, from a program that does nothing else. What the sampler
misses of these keys, the machine loses on the way (a process that waits for
a processor turns a short hold into none), not the program that sends them.

Asks the portal for a session with the keyboard (CreateSession,
SelectDevices, Start, each answered by its Request's Response), then sends
COUNT presses of KEYSYM, one each WAIT ms, each released HOLD ms after it,
on the monotonic clock, and closes the session.
"""

import argparse
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT_PATH = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
KEYBOARD = 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keysym", type=lambda text: int(text, 0), default=0x68)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--wait-ms", type=float, required=True)
    parser.add_argument("--hold-ms", type=float, required=True)
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = dbus.Interface(bus.get_object(BUS_NAME, OBJECT_PATH), REMOTE_DESKTOP)
    sender = bus.get_unique_name().lstrip(":").replace(".", "_")
    loop = GLib.MainLoop()
    answers = {}

    def ask(method, token, *arguments, options):
        """Calls METHOD and waits for its Response (subscribed first)."""
        path = f"{OBJECT_PATH}/request/{sender}/{token}"

        def answered(response, results):
            answers[token] = (int(response), results)
            loop.quit()

        bus.add_signal_receiver(answered, signal_name="Response", dbus_interface=REQUEST,
                                path=path)
        options["handle_token"] = token
        getattr(portal, method)(*arguments, dbus.Dictionary(options, signature="sv"))
        if token not in answers:
            GLib.timeout_add_seconds(10, loop.quit)
            loop.run()
        if answers.get(token, (2, {}))[0] != 0:
            sys.exit(f"held_keys: {method} was not granted")
        return answers[token][1]

    results = ask("CreateSession", "reference1", options={"session_handle_token": "reference"})
    session = dbus.ObjectPath(str(results["session_handle"]))
    ask("SelectDevices", "reference2", session, options={"types": dbus.UInt32(KEYBOARD)})
    ask("Start", "reference3", session, "", options={})

    def notify(state):
        portal.NotifyKeyboardKeysym(session, dbus.Dictionary({}, signature="sv"),
                                    dbus.Int32(args.keysym), dbus.UInt32(state),
                                    ignore_reply=True)

    def sleep_until(moment):
        delay = moment - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    start = time.monotonic() + 0.1
    for i in range(args.count):
        due = start + i * args.wait_ms / 1000
        sleep_until(due)
        notify(1)
        sleep_until(due + args.hold_ms / 1000)
        notify(0)
    dbus.Interface(bus.get_object(BUS_NAME, session), SESSION).Close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

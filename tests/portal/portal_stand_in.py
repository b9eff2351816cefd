#!/usr/bin/python3
"""A stand-in for the desktop's RemoteDesktop portal, for tests on headless mutter.

Owns org.freedesktop.portal.Desktop on the session bus and serves
org.freedesktop.portal.RemoteDesktop at /org/freedesktop/portal/desktop the way
xdg-desktop-portal does: every call that needs an answer returns a Request
object path (/org/freedesktop/portal/desktop/request/SENDER/TOKEN) and the
answer comes as that object's Response signal (0 granted, 1 cancelled by the
user, 2 failed); sessions are objects of their own with a Close method and a
Closed signal.

Where the real portal shows its dialog (at Start), the stand-in answers in
the user's place: granted, or with --refuse as a user pressing "Cancel"; at
once, or with --dialog-seconds after a user's moment of reading. Answers given
at once are emitted before the method returns, so a client that subscribes
only after its call returns misses them, as it may with the real portal. A
request closed by the client (Request.Close) before the user answered gets no
answer: the dialog went away with it; the moment the user would have answered
is logged as "withdrawn-answer".

Faults of a desktop, on demand: --closed-first sends a refused session's
Closed before the Response (as GNOME may); --hang METHOD never replies to
METHOD (Get: the property read that tells whether the portal offers a
keyboard); --mute METHOD replies but never sends the Response; --fail-key N
answers the Nth NotifyKeyboardKeysym with an error.

Keys go on to mutter's own org.gnome.Mutter.RemoteDesktop: a mutter session is
created and started on this process's connection when a portal session
starts, and each NotifyKeyboardKeysym is passed on. When mutter ends its
session (mutter itself ends it when this process disconnects), the portal
session is closed and its Closed signal emitted, as when a desktop ends a
remote session.

With --global-shortcuts it serves org.freedesktop.portal.GlobalShortcuts as
GNOME 48 does: CreateSession answers with the session alone (an option
"shortcuts" is ignored, as the portal drops it), BindShortcuts asks the user in
a dialog for the shortcuts this application has not bound before, answered yes
or no (--shortcuts-answer) after --shortcuts-dialog-seconds, remembers a yes
for the application, and answers with the shortcuts bound, each with a
trigger_description "Press F6"; a no binds none (an empty list). A request
closed before the user answered gets no answer. Closing the session unbinds
its shortcuts. Without the flag the portal has no such interface, as GNOME 43's
and wlroots' have none.

For the test: the methods of the interface org.tippomat.PortalStandIn.Control
(same object): CloseSessions makes the desktop end every remote session by
stopping mutter's; PressShortcut is the user pressing the bound shortcut
(Activated, then Deactivated, for every session that has it bound; returns
how many); ShortcutsDialog sets the user's answer to the dialog of
BindShortcuts and how long it takes, and forgets what was allowed. Every call is logged with a CLOCK_MONOTONIC stamp in nanoseconds to
--log (one line each: "<ns> <what> <details>").
"""

import argparse
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT_PATH = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
CONTROL = "org.tippomat.PortalStandIn.Control"
REGISTRY = "org.freedesktop.host.portal.Registry"
GLOBAL_SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
MUTTER = "org.gnome.Mutter.RemoteDesktop"
MUTTER_PATH = "/org/gnome/Mutter/RemoteDesktop"
MUTTER_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"

KEYBOARD, POINTER, TOUCHSCREEN = 1, 2, 4
GRANTED, CANCELLED, FAILED = 0, 1, 2

LOG = None


def log(what, details=""):
    if LOG is not None:
        LOG.write(f"{time.clock_gettime_ns(time.CLOCK_MONOTONIC)} {what} {details}\n")
        LOG.flush()


def sender_part(sender):
    """The caller's unique name as it appears in request and session paths."""
    return sender.lstrip(":").replace(".", "_")


class Request(dbus.service.Object):
    """One request; gone once answered."""

    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path
        self.closed = False

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        log("request-close", self.path)
        self.closed = True
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    def answer(self, response, results):
        if self.closed:
            return
        self.closed = True
        self.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, portal, path, owner):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.owner = owner
        self.types = 0
        self.started = False
        self.closed = False
        self.mutter = None  # mutter's session, once started

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        log("session-close", self.path)
        self.end(emit=False)

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    def end(self, emit):
        if self.closed:
            return
        self.closed = True
        if self.mutter is not None:
            try:
                self.mutter.Stop()
            except dbus.DBusException:
                pass  # already gone
            self.mutter = None
        if emit:
            log("session-closed", self.path)
            self.Closed(dbus.Dictionary({}, signature="sv"))
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()

    def start_mutter(self):
        bus = self.portal.bus
        manager = dbus.Interface(bus.get_object(MUTTER, MUTTER_PATH), MUTTER)
        path = manager.CreateSession()
        self.mutter = dbus.Interface(bus.get_object(MUTTER, path), MUTTER_SESSION)
        bus.add_signal_receiver(lambda: self.mutter_closed(path), signal_name="Closed",
                                dbus_interface=MUTTER_SESSION, path=path)
        self.mutter.Start()
        log("mutter-session", path)

    def mutter_closed(self, path):
        log("mutter-closed", path)
        if self.mutter is not None:
            self.mutter = None
            self.end(emit=True)


class ShortcutsSession(dbus.service.Object):
    """A session of the GlobalShortcuts portal."""

    def __init__(self, portal, path, owner, app_id):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.owner = owner
        self.app_id = app_id
        self.bound = []  # the ids of the shortcuts bound
        self.asked = False
        self.closed = False

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        log("shortcuts-session-close", self.path)
        self.closed = True
        self.bound = []
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class GlobalShortcutsPart(dbus.service.Object):
    """org.freedesktop.portal.GlobalShortcuts, as GNOME 48 serves it. Its
    CreateSession shares its name with RemoteDesktop's: D-Bus tells them
    apart by the interface, and so does dbus-python, class by class."""

    @dbus.service.method(GLOBAL_SHORTCUTS, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        log("shortcuts-CreateSession", dict_text(options))
        self.require_shortcuts()
        request = self.request(sender, options)
        token = str(options.get("session_handle_token", ""))
        if not token:
            self.counter += 1
            token = f"standin{self.counter}"
        path = f"{OBJECT_PATH}/session/{sender_part(sender)}/{token}"
        if path in self.sessions:
            raise dbus.DBusException("Session exists", name="org.freedesktop.portal.Error.Failed")
        self.sessions[path] = ShortcutsSession(self, path, sender, self.app_ids.get(sender, ""))
        GLib.idle_add(lambda: request.answer(GRANTED, {"session_handle": dbus.String(path)}) and False)
        return dbus.ObjectPath(request.path)

    @dbus.service.method(GLOBAL_SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, handle, shortcuts, parent_window, options, sender):
        ids = [str(shortcut_id) for shortcut_id, _ in shortcuts]
        log("BindShortcuts", f"{handle} parent={str(parent_window)} " + " ".join(
            f"{shortcut_id}:{str(properties.get('description', ''))!r}:"
            f"{str(properties.get('preferred_trigger', ''))}" for shortcut_id, properties in shortcuts))
        self.require_shortcuts()
        session = self.sessions.get(str(handle))
        if not isinstance(session, ShortcutsSession) or session.owner != sender:
            raise dbus.DBusException("No such session", name="org.freedesktop.portal.Error.NotFound")
        request = self.request(sender, options)
        remembered = self.allowed.setdefault(session.app_id, set())
        new = [i for i in ids if i not in remembered]
        if not new:
            GLib.idle_add(lambda: self.bind(session, request, ids) and False)
        else:
            log("shortcuts-dialog", f"{session.app_id!r} {new}")
            GLib.timeout_add(int(self.shortcuts_dialog_seconds * 1000),
                             lambda: self.shortcuts_answered(session, request, ids, new))
        return dbus.ObjectPath(request.path)

    def shortcuts_answered(self, session, request, ids, new):
        if request.closed or session.closed:
            log("shortcuts-withdrawn-answer", session.path)
        elif self.shortcuts_answer == "yes":
            log("shortcuts-allowed", session.path)
            self.allowed[session.app_id].update(new)
            self.bind(session, request, ids)
        else:
            log("shortcuts-refused", session.path)
            self.bind(session, request, [i for i in ids if i in self.allowed[session.app_id]])
        return False  # once

    def bind(self, session, request, ids):
        session.bound = ids
        request.answer(GRANTED, {"shortcuts": dbus.Array(
            [(i, {"description": dbus.String("Tippomat anhalten"),
                  "trigger_description": dbus.String("Press F6")}) for i in ids],
            signature="(sa{sv})")})
        log("shortcuts-bound", f"{session.path} {ids}")

    @dbus.service.signal(GLOBAL_SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(GLOBAL_SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    def require_shortcuts(self):
        if not self.global_shortcuts:
            raise dbus.DBusException(f"No such interface '{GLOBAL_SHORTCUTS}'",
                                     name="org.freedesktop.DBus.Error.UnknownInterface")


class Portal(GlobalShortcutsPart):
    def __init__(self, bus, args):
        super().__init__(bus, OBJECT_PATH)
        self.bus = bus
        self.refuse = args.refuse
        self.closed_first = args.closed_first
        self.dialog_seconds = args.dialog_seconds
        self.hang = set(args.hang)
        self.mute = set(args.mute)
        self.fail_key = args.fail_key
        self.keys_nowhere = args.keys_nowhere
        self.keys = 0
        self.sessions = {}
        self.counter = 0
        self.global_shortcuts = args.global_shortcuts
        self.shortcuts_answer = args.shortcuts_answer
        self.shortcuts_dialog_seconds = args.shortcuts_dialog_seconds
        self.allowed = {}  # application id: the shortcut ids the user allowed
        self.app_ids = {}  # caller: the application id it registered

    def respond(self, method, request, response, results):
        """Answers a request, unless METHOD's Response is muted."""
        if method in self.mute:
            log("muted", request.path)
            return
        request.answer(response, results)

    def returns(self, method, reply, value):
        """Replies to a call, unless METHOD hangs."""
        if method in self.hang:
            log("hung", method)
            return
        reply(value)

    def request(self, sender, options):
        token = str(options.get("handle_token", ""))
        if not token:
            self.counter += 1
            token = f"standin{self.counter}"
        path = f"{OBJECT_PATH}/request/{sender_part(sender)}/{token}"
        return Request(self.bus, path)

    def session(self, handle, sender):
        session = self.sessions.get(str(handle))
        if session is None or session.owner != sender:
            raise dbus.DBusException("No such session", name="org.freedesktop.portal.Error.NotFound")
        return session

    # org.freedesktop.portal.RemoteDesktop

    @dbus.service.method(REMOTE_DESKTOP, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def CreateSession(self, options, sender, reply, error):
        log("CreateSession", dict_text(options))
        request = self.request(sender, options)
        token = str(options.get("session_handle_token", ""))
        if not token:
            self.counter += 1
            token = f"standin{self.counter}"
        path = f"{OBJECT_PATH}/session/{sender_part(sender)}/{token}"
        self.sessions[path] = Session(self, path, sender)
        self.respond("CreateSession", request, GRANTED, {"session_handle": dbus.String(path)})
        self.returns("CreateSession", reply, dbus.ObjectPath(request.path))

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def SelectDevices(self, handle, options, sender, reply, error):
        log("SelectDevices", f"{handle} {dict_text(options)}")
        session = self.session(handle, sender)
        request = self.request(sender, options)
        session.types = int(options.get("types", KEYBOARD | POINTER))
        self.respond("SelectDevices", request, GRANTED, {})
        self.returns("SelectDevices", reply, dbus.ObjectPath(request.path))

    @dbus.service.method(REMOTE_DESKTOP, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def Start(self, handle, parent_window, options, sender, reply, error):
        log("Start", f"{handle} parent={parent_window!r} {dict_text(options)}")
        session = self.session(handle, sender)
        request = self.request(sender, options)
        if self.dialog_seconds > 0:
            # The user reads the dialog: the answer comes after the call returned.
            self.returns("Start", reply, dbus.ObjectPath(request.path))
            GLib.timeout_add(int(self.dialog_seconds * 1000), lambda: self.decide(session, request))
            return
        self.decide(session, request)
        self.returns("Start", reply, dbus.ObjectPath(request.path))

    def decide(self, session, request):
        """The user's answer to the dialog of Start."""
        if request.closed or session.closed:
            log("withdrawn-answer", session.path)  # the dialog went with the request
        elif self.refuse:
            log("refused", session.path)
            if self.closed_first:
                session.end(emit=True)
                self.respond("Start", request, CANCELLED, {})
            else:
                self.respond("Start", request, CANCELLED, {})
                session.end(emit=False)  # a refused session is gone, without Closed
        else:
            try:
                if not self.keys_nowhere:
                    session.start_mutter()
                session.started = True
                log("granted", session.path)
                self.respond("Start", request, GRANTED, {"devices": dbus.UInt32(session.types)})
            except dbus.DBusException as e:
                log("mutter-failed", e.get_dbus_message())
                self.respond("Start", request, FAILED, {})
        return False  # once

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}iu", out_signature="",
                         sender_keyword="sender")
    def NotifyKeyboardKeysym(self, handle, options, keysym, state, sender):
        log("NotifyKeyboardKeysym", f"{handle} {int(keysym):#x} {int(state)}")
        self.keys += 1
        if self.keys == self.fail_key:
            log("key-failed", handle)
            raise dbus.DBusException("The device is gone",
                                     name="org.freedesktop.portal.Error.Failed")
        session = self.session(handle, sender)
        if self.keys_nowhere and session.started:
            return
        if not session.started or not session.types & KEYBOARD or session.mutter is None:
            raise dbus.DBusException("Session not started with a keyboard",
                                     name="org.freedesktop.portal.Error.NotAllowed")
        # Passed on without waiting for mutter's reply (in order, on one
        # connection), so that a key's release is not held up behind its press.
        session.mutter.NotifyKeyboardKeysym(
            dbus.UInt32(keysym), dbus.Boolean(state != 0), reply_handler=lambda: None,
            error_handler=lambda e: log("mutter-key-failed", e.get_dbus_message()))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        log("Get", f"{interface} {name}")
        properties = self.GetAll(interface)
        if name not in properties:
            error(dbus.DBusException(f"No property {name}",
                                     name="org.freedesktop.DBus.Error.InvalidArgs"))
            return
        self.returns("Get", reply, properties[name])

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == GLOBAL_SHORTCUTS and self.global_shortcuts:
            return dbus.Dictionary({"version": dbus.UInt32(1)}, signature="sv")
        if interface != REMOTE_DESKTOP:
            return dbus.Dictionary({}, signature="sv")
        return dbus.Dictionary({
            "AvailableDeviceTypes": dbus.UInt32(KEYBOARD | POINTER),
            "version": dbus.UInt32(1),
        }, signature="sv")

    # Who a program outside a sandbox is (xdg-desktop-portal 1.19 and later).
    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="", sender_keyword="sender")
    def Register(self, app_id, options, sender):
        log("Register", f"{app_id} {dict_text(options)}")
        self.app_ids[sender] = str(app_id)

    # The test's control

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def CloseSessions(self):
        """The desktop ends every running session; returns how many."""
        log("CloseSessions")
        running = [s for s in self.sessions.values() if getattr(s, "mutter", None) is not None]
        for session in running:
            session.mutter.Stop()  # mutter's Closed ends the portal session
        return dbus.UInt32(len(running))

    @dbus.service.method(CONTROL, in_signature="sd", out_signature="")
    def ShortcutsDialog(self, answer, seconds):
        """From now on the user answers the dialog of BindShortcuts with
        ANSWER (yes or no) after SECONDS, and the desktop forgets what was
        allowed before."""
        log("ShortcutsDialog", f"{answer} {seconds}")
        self.shortcuts_answer = str(answer)
        self.shortcuts_dialog_seconds = float(seconds)
        self.allowed = {}

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def PressShortcut(self):
        """The user presses the bound shortcut; returns how many sessions had it."""
        bound = [s for s in self.sessions.values() if isinstance(s, ShortcutsSession) and s.bound]
        log("PressShortcut", str(len(bound)))
        stamp = dbus.UInt64(time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000000)
        for session in bound:
            for shortcut_id in session.bound:
                self.Activated(dbus.ObjectPath(session.path), shortcut_id, stamp,
                               dbus.Dictionary({}, signature="sv"))
                self.Deactivated(dbus.ObjectPath(session.path), shortcut_id, stamp,
                                 dbus.Dictionary({}, signature="sv"))
        return dbus.UInt32(len(bound))


def dict_text(options):
    return "{" + ", ".join(f"{k}={v!r}" for k, v in sorted(options.items())) + "}"


def main():
    global LOG
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--refuse", action="store_true", help="answer Start as a user who cancels")
    parser.add_argument("--dialog-seconds", type=float, default=0,
                        help="answer Start this long after the call returned, as a user reading "
                             "the dialog (default: at once, before the call returns)")
    parser.add_argument("--closed-first", action="store_true",
                        help="with --refuse: the session's Closed before the Response")
    parser.add_argument("--hang", action="append", default=[], metavar="METHOD",
                        help="never reply to METHOD (CreateSession, SelectDevices, Start, Get)")
    parser.add_argument("--mute", action="append", default=[], metavar="METHOD",
                        help="reply to METHOD but never send its Response")
    parser.add_argument("--fail-key", type=int, default=0, metavar="N",
                        help="answer the Nth NotifyKeyboardKeysym with an error")
    parser.add_argument("--keys-nowhere", action="store_true",
                        help="grant without mutter: the keys are only logged")
    parser.add_argument("--global-shortcuts", action="store_true",
                        help="serve the GlobalShortcuts portal as GNOME 48 does")
    parser.add_argument("--shortcuts-answer", choices=("yes", "no"), default="yes",
                        help="the user's answer to the dialog of BindShortcuts")
    parser.add_argument("--shortcuts-dialog-seconds", type=float, default=0,
                        help="how long the user takes to answer that dialog")
    parser.add_argument("--log", help="file for the log of calls")
    args = parser.parse_args()
    if args.log:
        LOG = open(args.log, "a", encoding="utf-8")

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, args)
    # A headless mutter has no input device: its seat gains a keyboard only
    # when a remote session starts, and a window learns of it a moment later,
    # after the first keys. A desktop has a keyboard of its own; this idle
    # session stands in for it, for as long as the stand-in runs.
    # Without mutter (tests of the portal flow alone) every Start fails, unless
    # --keys-nowhere grants it and only logs the keys.
    seat_keyboard = None
    if bus.name_has_owner(MUTTER):
        manager = dbus.Interface(bus.get_object(MUTTER, MUTTER_PATH), MUTTER)
        seat_keyboard = dbus.Interface(bus.get_object(MUTTER, manager.CreateSession()), MUTTER_SESSION)
        seat_keyboard.Start()
        # mutter adds the device with its first event: a Shift, which types nothing.
        for pressed in (True, False):
            seat_keyboard.NotifyKeyboardKeysym(dbus.UInt32(0xFFE1), dbus.Boolean(pressed))
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    log("ready", "refuse" if args.refuse else "grant")
    print("ready", flush=True)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name, portal, seat_keyboard


if __name__ == "__main__":
    sys.exit(main())

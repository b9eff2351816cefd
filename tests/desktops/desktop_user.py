#!/usr/bin/python3
"""The user at a real GNOME or KDE desktop, for the desktop tests.

Runs on the desktop's session bus as the name org.tippomat.TestUser and does
what a user at the desktop would, when the test script asks (dbus-send):

  Click(i x, i y)      GNOME: a left click there, through the same interface's
                       pointer; Point(i x, i y): the pointer there.
  Keys(s chords)       GNOME: types keys through a keyboard of the shell's own
                       remote-desktop interface (org.gnome.Mutter.RemoteDesktop),
                       opened at the start and kept open for the whole test:
                       the seat has a keyboard only while some virtual device
                       exists. Chords are separated by spaces: "Escape alt+s".
  Screenshot(s path)   a PNG of the whole screen, through the shell's own
                       screenshot interface (GNOME: it answers only callers
                       owning one of a few names, org.gnome.Screenshot among
                       them; KDE: org.kde.KWin.ScreenShot2).
  Find(s app, s name) -> b
                       whether an accessible object of that name is shown
                       (AT-SPI) in the application named `app` (any when
                       empty), e.g. a dialog's button.
  States(s app, s name) -> as
                       the states of that object ("active", "focused", ...).
  Act(s app, s name, s action) -> b
                       does an accessible object's action, e.g. "click".
  Extents(s app, s name) -> (iiii)
                       where that object is on the screen: x, y, width,
                       height (x -1 when it is not shown).
  Fields(s app) -> as  the editable text fields shown, left to right: "x text".
  Names(s app) -> as   "role: name" of every accessible object shown.
  CloseKeyboard()      GNOME: ends the keyboard's session, so that the shell
                       shows what the other remote sessions make it show;
                       the next key or click opens a new one.
  TrayItems() -> as    KDE: the items in the system tray whose program is there.
  EndSessions() -> i   KDE: the "End" action of every remote-control item the
                       portal backend put in the system tray; the count ended.

On KDE it also plays the part of the Plasma shell's tray: a minimal
org.kde.StatusNotifierWatcher, so that the portal backend's item registers
(it appears only where a tray host is registered).

Usage: desktop_user.py gnome|kde --log FILE
"""
import argparse
import os
import subprocess
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

LOG = sys.stderr


def log(*words):
    print(time.monotonic_ns(), *words, file=LOG, flush=True)


# Keysyms of the keys the tests type; letters and digits are their code point.
KEYSYMS = {
    "Escape": 0xFF1B, "Return": 0xFF0D, "Tab": 0xFF09, "space": 0x20, "BackSpace": 0xFF08,
    "alt": 0xFFE9, "ctrl": 0xFFE3, "shift": 0xFFE1, "super": 0xFFEB,
    "Left": 0xFF51, "Up": 0xFF52, "Right": 0xFF53, "Down": 0xFF54,
    "F4": 0xFFC1, "F6": 0xFFC3,
}


def keysym(name):
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1 and name.isascii() and name.isprintable():
        return ord(name)
    raise ValueError("unknown key " + name)


class Accessibles:
    """The desktop's accessible objects (AT-SPI), found by name."""

    def __init__(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.atspi = Atspi
        Atspi.init()

    def walk(self, app=""):
        """Every object shown, of the application named `app` (all when empty)."""
        desktop = self.atspi.get_desktop(0)
        stack = []
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            try:
                if child is not None and (not app or child.get_name() == app):
                    stack.append(child)
            except GLib.Error:
                continue
        while stack:
            node = stack.pop()
            if node is None:
                continue
            try:
                yield node
                count = node.get_child_count()
            except GLib.Error:
                continue
            stack.extend(node.get_child_at_index(i) for i in range(min(count, 500)))

    def named(self, app, name, state=None):
        """The objects of that name that are shown on the screen (GTK 4 tells
        "showing" of windows only, "visible" of what is in them)."""
        state = self.atspi.StateType.SHOWING if state is None else state
        for node in self.walk(app):
            try:
                if node.get_name() == name and node.get_state_set().contains(state):
                    yield node
            except GLib.Error:
                continue

    def find(self, app, name):
        return any(True for _ in self.named(app, name))

    def states(self, app, name):
        for node in self.named(app, name):
            try:
                return [state.value_nick for state in node.get_state_set().get_states()]
            except GLib.Error:
                continue
        return []

    def act(self, app, name, action):
        for node in self.named(app, name, self.atspi.StateType.VISIBLE):
            try:
                for i in range(node.get_n_actions()):
                    if node.get_action_name(i) == action:
                        log("act", repr(name), action, node.get_role_name())
                        return node.do_action(i)
            except GLib.Error as error:
                log("act failed", repr(name), error.message)
        return False

    def extents(self, app, name):
        """Where the first shown object of that name is on the screen: x, y, width, height."""
        for node in self.named(app, name):
            try:
                box = node.get_extents(self.atspi.CoordType.SCREEN)
                return box.x, box.y, box.width, box.height
            except GLib.Error:
                continue
        return -1, -1, 0, 0

    def fields(self, app):
        """The editable text fields shown, left to right, as "x text"."""
        found = []
        states = self.atspi.StateType
        for node in self.walk(app):
            try:
                state = node.get_state_set()
                if not (state.contains(states.EDITABLE) and state.contains(states.SHOWING)):
                    continue
                text = node.get_text_iface()
                box = node.get_extents(self.atspi.CoordType.SCREEN)
                found.append((box.x, text.get_text(0, text.get_character_count())))
            except GLib.Error:
                continue
        return ["%d %s" % field for field in sorted(found)]

    def description(self, app, name):
        """The description of the first shown object of that name (Qt gives
        a control's tooltip there when it has no description of its own)."""
        for node in self.named(app, name):
            try:
                return node.get_description() or ""
            except GLib.Error:
                continue
        return ""

    def names(self, app):
        found = []
        for node in self.walk(app):
            try:
                name = node.get_name()
                if name:
                    found.append("%s: %s" % (node.get_role_name(), name))
            except GLib.Error:
                continue
        return found


class GnomeKeyboard:
    """A keyboard of the shell's own remote-desktop interface."""

    def __init__(self, bus, height):
        self.bus = bus
        self.height = height - 1  # the last row of pixels
        self.session = None

    def open(self):
        remote = self.bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        path = remote.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
        session = self.bus.get_object("org.gnome.Mutter.RemoteDesktop", path)
        session.connect_to_signal("Closed", self.closed, dbus_interface="org.gnome.Mutter.RemoteDesktop.Session")
        session.Start(dbus_interface="org.gnome.Mutter.RemoteDesktop.Session")
        self.session = session
        log("keyboard open", path)

    def closed(self):
        log("keyboard closed by the desktop")
        self.session = None

    def close(self):
        """Ends this session (the next key or click opens a new one)."""
        if self.session is not None:
            log("keyboard closed")
            self.session.Stop(dbus_interface="org.gnome.Mutter.RemoteDesktop.Session")
            self.session = None

    def notify(self, sym, down):
        self.session.NotifyKeyboardKeysym(dbus.UInt32(sym), dbus.Boolean(down),
                                          dbus_interface="org.gnome.Mutter.RemoteDesktop.Session")

    def point(self, x, y):
        """The pointer to (x, y) of the screen: first to the bottom left corner
        (away from the hot corner at the top left), then there."""
        iface = "org.gnome.Mutter.RemoteDesktop.Session"
        for attempt in (1, 2):
            if self.session is None:
                self.open()
                time.sleep(0.3)  # the seat's new pointer
            try:
                self.session.NotifyPointerMotionRelative(-100000.0, 100000.0, dbus_interface=iface)
                self.session.NotifyPointerMotionRelative(float(x), float(y) - self.height, dbus_interface=iface)
                break
            except dbus.DBusException as error:
                # The desktop ended the session before its Closed signal came.
                log("pointer gone:", error.get_dbus_name())
                self.session = None
        time.sleep(0.03)

    def click(self, x, y):
        """A left click at (x, y) of the screen. A click that ends every remote
        session (the shell's sharing indicator) ends this one too."""
        self.point(x, y)
        iface = "org.gnome.Mutter.RemoteDesktop.Session"
        log("click", x, y)
        try:
            for down in (True, False):
                self.session.NotifyPointerButton(dbus.Int32(0x110), dbus.Boolean(down), dbus_interface=iface)
                time.sleep(0.03)
        except dbus.DBusException as error:
            log("click ended by the desktop:", error.get_dbus_name())
            self.session = None

    def keys(self, chords):
        for chord in chords.split():
            syms = [keysym(part) for part in chord.split("+")] if chord != "+" else [ord("+")]
            log("keys", chord)
            try:
                self.chord(syms)
            except dbus.DBusException as error:
                # The desktop ended the session before its Closed signal came.
                log("keyboard gone:", error.get_dbus_name())
                self.session = None
                self.chord(syms)

    def chord(self, syms):
        if self.session is None:
            self.open()
            time.sleep(0.3)  # the seat's new keyboard
        for sym in syms:
            self.notify(sym, True)
            time.sleep(0.02)
        for sym in reversed(syms):
            self.notify(sym, False)
            time.sleep(0.02)
        time.sleep(0.05)


class Watcher(dbus.service.Object):
    """A minimal org.kde.StatusNotifierWatcher: items register, a host is said to be there."""

    IFACE = "org.kde.StatusNotifierWatcher"

    def __init__(self, bus):
        self.items = []
        self.name = dbus.service.BusName(self.IFACE, bus)
        super().__init__(self.name, "/StatusNotifierWatcher")

    @dbus.service.method(IFACE, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # The item names its bus name, or only its object path on the sender.
        item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        log("tray item registered", *item)
        self.items.append(item)
        self.StatusNotifierItemRegistered("%s%s" % item)

    @dbus.service.method(IFACE, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(IFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(["%s%s" % item for item in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
        }


class TestUser(dbus.service.Object):
    IFACE = "org.tippomat.TestUser"

    def __init__(self, bus, desktop, height):
        self.bus = bus
        self.desktop = desktop
        self.keyboard = GnomeKeyboard(bus, height) if desktop == "gnome" else None
        self.watcher = Watcher(bus) if desktop == "kde" else None
        self.accessibles = None
        if desktop == "gnome":
            # The shell lets only a few names take screenshots.
            self.screenshot_name = dbus.service.BusName("org.gnome.Screenshot", bus)
            self.keyboard.open()
        self.name = dbus.service.BusName(self.IFACE, bus)
        super().__init__(self.name, "/org/tippomat/TestUser")

    def a11y(self):
        if self.accessibles is None:
            self.accessibles = Accessibles()
        return self.accessibles

    @dbus.service.method(IFACE, in_signature="s")
    def Keys(self, chords):
        self.keyboard.keys(chords)

    @dbus.service.method(IFACE, in_signature="ii")
    def Click(self, x, y):
        self.keyboard.click(x, y)

    @dbus.service.method(IFACE, in_signature="ii")
    def Point(self, x, y):
        self.keyboard.point(x, y)

    @dbus.service.method(IFACE, in_signature="s", out_signature="b")
    def Screenshot(self, path):
        if self.desktop == "gnome":
            shell = self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
            done, _ = shell.Screenshot(False, False, path, dbus_interface="org.gnome.Shell.Screenshot")
            return bool(done)
        return self.kwin_screenshot(path)

    def kwin_screenshot(self, path):
        kwin = self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
        read_end, write_end = os.pipe()
        info = kwin.CaptureWorkspace({"include-cursor": False}, dbus.types.UnixFd(write_end),
                                     dbus_interface="org.kde.KWin.ScreenShot2")
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            data = pipe.read()
        width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
        # QImage's 32-bit formats: B, G, R, A in memory on a little-endian machine.
        rows = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
        subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "bgra:-",
                        "-alpha", "off", path], input=rows, check=True)
        return True

    @dbus.service.method(IFACE, in_signature="ss", out_signature="b")
    def Find(self, app, name):
        return self.a11y().find(app, name)

    @dbus.service.method(IFACE, in_signature="ss", out_signature="as")
    def States(self, app, name):
        return self.a11y().states(app, name)

    @dbus.service.method(IFACE, in_signature="sss", out_signature="b")
    def Act(self, app, name, action):
        return bool(self.a11y().act(app, name, action))

    @dbus.service.method(IFACE, in_signature="ss", out_signature="iiii")
    def Extents(self, app, name):
        return self.a11y().extents(app, name)

    @dbus.service.method(IFACE, in_signature="s", out_signature="as")
    def Fields(self, app):
        return self.a11y().fields(app)

    @dbus.service.method(IFACE, in_signature="s", out_signature="as")
    def Names(self, app):
        return self.a11y().names(app)

    @dbus.service.method(IFACE, in_signature="ss", out_signature="s")
    def Description(self, app, name):
        return self.a11y().description(app, name)

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def TrayItems(self):
        bus = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        return ["%s%s" % item for item in self.watcher.items
                if bus.NameHasOwner(item[0], dbus_interface="org.freedesktop.DBus")]

    @dbus.service.method(IFACE, in_signature="", out_signature="")
    def CloseKeyboard(self):
        self.keyboard.close()

    @dbus.service.method(IFACE, in_signature="", out_signature="i")
    def EndSessions(self):
        ended = 0
        for service, path in list(self.watcher.items):
            try:
                item = self.bus.get_object(service, path)
                menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
                menu = self.bus.get_object(service, menu_path)
                _, layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
            except dbus.DBusException as error:
                log("tray item gone", service, path, error.get_dbus_name())
                continue
            for entry_id, label in menu_entries(layout):
                log("tray menu entry", service, entry_id, repr(label))
                if label.replace("&", "") == "End":
                    menu.Event(dbus.Int32(entry_id), "clicked", dbus.Int32(0, variant_level=1),
                               dbus.UInt32(int(time.time())), dbus_interface="com.canonical.dbusmenu")
                    ended += 1
        return ended


def menu_entries(layout):
    entry_id, properties, children = layout
    label = properties.get("label")
    if label is not None:
        yield int(entry_id), str(label)
    for child in children:
        yield from menu_entries(child)


def main():
    global LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("desktop", choices=["gnome", "kde"])
    parser.add_argument("--log", required=True)
    parser.add_argument("--height", type=int, default=768, help="the screen's height in pixels")
    args = parser.parse_args()
    LOG = open(args.log, "a", buffering=1)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    TestUser(bus, args.desktop, args.height)
    log("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The user at a real GNOME or KDE desktop, for the desktop tests.

Runs on the desktop's session bus as the name org.tippomat.TestUser and does
what a user at the desktop would, when the test script asks (dbus-send):

  Keys(s chords)       GNOME: types keys through a keyboard of the shell's own
                       remote-desktop interface (org.gnome.Mutter.RemoteDesktop),
                       opened at the start and kept open for the whole test:
                       the seat has a keyboard only while some virtual device
                       exists. Chords are separated by spaces: "Escape alt+s".
  Screenshot(s path)   a PNG of the whole screen, through the shell's own
                       screenshot interface (GNOME: it answers only callers
                       owning one of a few names, org.gnome.Screenshot among
                       them; KDE: org.kde.KWin.ScreenShot2).
  Find(s name) -> b    whether an accessible object of that name is shown
                       (AT-SPI), e.g. a dialog's button.
  Act(s name, s action) -> b
                       does an accessible object's action, e.g. "click".
  Names() -> as        the names of every accessible object shown (for logs).
  EndSessions() -> i   KDE: the "End" action of every remote-control item the
                       portal backend put in the system tray; the count ended.

On KDE it also plays the part of the Plasma shell's tray: a minimal
org.kde.StatusNotifierWatcher, so that the portal backend's item registers
(it appears only where a tray host is registered).

Usage: desktop_user.py gnome|kde --log FILE
"""
import argparse
import os
import struct
import sys
import time
import zlib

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
}


def keysym(name):
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1 and name.isascii() and name.isprintable():
        return ord(name)
    raise ValueError("unknown key " + name)


def write_png(path, width, height, rows):
    """rows: bytes of RGB pixels, width * 3 a row, top first."""
    raw = b"".join(b"\0" + rows[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


class Accessibles:
    """The desktop's accessible objects (AT-SPI), found by name."""

    def __init__(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.atspi = Atspi
        Atspi.init()

    def walk(self):
        desktop = self.atspi.get_desktop(0)
        stack = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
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

    def named(self, name):
        for node in self.walk():
            try:
                if node.get_name() == name:
                    yield node
            except GLib.Error:
                continue

    def find(self, name):
        return any(True for _ in self.named(name))

    def act(self, name, action):
        for node in self.named(name):
            try:
                actions = node.get_action_iface()
                if actions is None:
                    continue
                for i in range(actions.get_n_actions()):
                    if actions.get_action_name(i) == action:
                        log("act", repr(name), action, node.get_role_name())
                        return actions.do_action(i)
            except GLib.Error as error:
                log("act failed", repr(name), error.message)
        return False

    def names(self):
        found = []
        for node in self.walk():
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

    def notify(self, sym, down):
        self.session.NotifyKeyboardKeysym(dbus.UInt32(sym), dbus.Boolean(down),
                                          dbus_interface="org.gnome.Mutter.RemoteDesktop.Session")

    def click(self, x, y):
        """A left click at (x, y) of the screen: the pointer first to the bottom
        left corner (away from the hot corner at the top left), then there."""
        if self.session is None:
            self.open()
        iface = "org.gnome.Mutter.RemoteDesktop.Session"
        self.session.NotifyPointerMotionRelative(-100000.0, 100000.0, dbus_interface=iface)
        self.session.NotifyPointerMotionRelative(float(x), float(y) - self.height, dbus_interface=iface)
        time.sleep(0.03)
        for down in (True, False):
            self.session.NotifyPointerButton(dbus.Int32(0x110), dbus.Boolean(down), dbus_interface=iface)
            time.sleep(0.03)
        log("click", x, y)

    def keys(self, chords):
        if self.session is None:
            self.open()
            time.sleep(0.3)  # the seat's new keyboard
        for chord in chords.split():
            syms = [keysym(part) for part in chord.split("+")] if chord != "+" else [ord("+")]
            log("keys", chord)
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
        data = b""
        with os.fdopen(read_end, "rb") as pipe:
            data = pipe.read()
        width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
        # QImage's 32-bit formats: B, G, R, A in memory on a little-endian machine.
        rows = bytearray()
        for y in range(height):
            row = data[y * stride:y * stride + width * 4]
            pixels = bytearray(width * 3)
            pixels[0::3] = row[2::4]
            pixels[1::3] = row[1::4]
            pixels[2::3] = row[0::4]
            rows += pixels
        write_png(path, width, height, bytes(rows))
        return True

    @dbus.service.method(IFACE, in_signature="s", out_signature="b")
    def Find(self, name):
        return self.a11y().find(name)

    @dbus.service.method(IFACE, in_signature="ss", out_signature="b")
    def Act(self, name, action):
        return bool(self.a11y().act(name, action))

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def Names(self):
        return self.a11y().names()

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

#!/usr/bin/env python3
"""End-to-end tests of the Windows build, run under Wine on Xvfb and driven
as a user drives it: xdotool clicks on the controls and typed keys. The keys
Tippomat types arrive in key_receiver.exe, a Win32 window of the test suite
running in the same Wine prefix; inspect_window.exe reads the window's state
and compares its layout and resources with the window description.

Usage: e2e_test.py BUILD_DIR [TEST_NAME...]   (every test when none is named)
Needs DISPLAY (an Xvfb without a window manager) and WINEPREFIX set. CTest
runs each test_* function as a test of its own (ctest --preset windows, see
tests/win32/CMakeLists.txt), in the shared desktop that
tests/support/desktop-session prepares; by hand:
    tests/support/desktop-session start /tmp/w.env --wine
    tests/support/desktop-session run /tmp/w.env tests/win32/e2e_test.py build/windows test_NAME
    tests/support/desktop-session stop /tmp/w.env
"""

import bisect
import os
import pathlib
import re
import shutil
import signal
import statistics
import tempfile
import subprocess
import sys
import threading
import time

BUILD = pathlib.Path(sys.argv[1]).resolve()
ROOT = pathlib.Path(__file__).resolve().parents[2]
EXE = BUILD / "tippomat.exe"
HELPERS = BUILD / "tests" / "win32"
SHOTS = BUILD / "screenshots"
ICON = ROOT / "assets" / "icon" / "tippomat.ico"

# Where the receiver sits: top left, away from the centred Tippomat window.
RECEIVER_RECT = (0, 0, 300, 200)


def run(*cmd, check=True, timeout=60):
    result = subprocess.run([str(c) for c in cmd], capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, cmd))} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def xdo(*args):
    return run("xdotool", *args)


def inspector(*args, check=True):
    """The inspector only reads. Apart from "wait" it says why whenever it
    fails itself, so an exit without a word is Wine's own (seen once in a few
    hundred runs) and the reading is taken again."""
    cmd = ["wine", str(HELPERS / "inspect_window.exe"), *map(str, args)]
    for _ in range(1 if args[0] == "wait" else 3):
        result = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
        if result.returncode == 0 or result.stdout or result.stderr:
            break
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(cmd)} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def screenshot(name):
    SHOTS.mkdir(parents=True, exist_ok=True)
    path = SHOTS / f"{name}.png"
    run("import", "-window", "root", path)
    return path


class Helper:
    """One of the helper programs under Wine: it says "ready" once it
    watches, then a line for each thing it sees, which a thread hands to
    take(). Subclasses set up what take() fills before they start it."""

    def __init__(self, what, program, *args, stdin=None):
        self.proc = subprocess.Popen(["wine", str(HELPERS / program), *map(str, args)], stdin=stdin,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready = threading.Event()

        def read():
            for line in self.proc.stdout:
                line = line.rstrip("\r\n")
                words = line.split()
                if words[:1] == ["ready"]:  # the receiver adds its window
                    ready.set()
                elif words:
                    self.take(line)
        threading.Thread(target=read, daemon=True).start()
        if not ready.wait(30):
            raise AssertionError(f"{what} did not start")

    def take(self, line):
        raise NotImplementedError

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Receiver(Helper):
    """key_receiver.exe: every key message it gets, with its arrival time."""

    def __init__(self):
        self._events = []
        self._lock = threading.Lock()
        super().__init__("the receiver", "key_receiver.exe", *RECEIVER_RECT)

    def take(self, line):
        words = line.split()
        if len(words) >= 3:
            with self._lock:
                self._events.append((words[0], [int(w) for w in words[1:-1]], float(words[-1])))

    def mark(self):
        with self._lock:
            return len(self._events)

    def events(self, since=0):
        with self._lock:
            return list(self._events[since:])

    def chars(self, since=0):
        """(character, arrival in ms) for each WM_CHAR since the mark."""
        return [(chr(args[0]), t) for kind, args, t in self.events(since) if kind == "char"]

    def focus(self):
        """Clicks into the receiver: Wine gives the foreground on a click."""
        left, top, width, height = RECEIVER_RECT
        xdo("mousemove", left + width // 2, top + height // 2, "click", "1")
        time.sleep(0.2)


class KeyState(Helper):
    """key_state_sampler.exe: the keys down as a game sees them, once per
    frame (60 a second), and on request at once."""

    VK_SHIFT, VK_CONTROL, VK_MENU = 0x10, 0x11, 0x12
    MODIFIERS = {0x10, 0x11, 0x12, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x5B, 0x5C}

    def __init__(self, *options):
        self._frames, self._now, self._said = [], [], []
        self._cond = threading.Condition()
        super().__init__("the key state sampler", "key_state_sampler.exe", *options, stdin=subprocess.PIPE)

    def take(self, line):
        words = line.split()
        with self._cond:
            if words[0] == "frame":
                self._frames.append((int(words[1]), float(words[2]), {int(v) for v in words[3:]}))
            elif words[0] == "now":
                self._now.append({int(v) for v in words[1:]})
            else:
                self._said.append(words)
            self._cond.notify_all()

    def _tell(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def now(self):
        """The keys down at this moment."""
        with self._cond:
            count = len(self._now)
        self.proc.stdin.write("now\n")
        self.proc.stdin.flush()
        with self._cond:
            if not self._cond.wait_for(lambda: len(self._now) > count, 10):
                raise AssertionError("the key state sampler did not answer")
            return self._now[count]

    def close(self, caption):
        """Posts WM_CLOSE to the window of that caption, as its close button
        does, without a moment's delay."""
        self._tell(f"close {caption}")

    def terminate(self, caption):
        """Ends the process of the window of that caption with
        TerminateProcess, as "taskkill /f" does, without a moment's delay."""
        self._tell(f"terminate {caption}")

    def move(self, caption, left, top):
        """Moves the window of that caption, as a drag of its title bar does."""
        self._tell(f"move {left} {top} {caption}")

    def end_session(self, caption):
        """Sends the window of that caption what Windows sends at log-off:
        WM_QUERYENDSESSION, then WM_ENDSESSION. Answers the window's answer
        to the question."""
        with self._cond:
            count = len(self._said)
        self._tell(f"endsession {caption}")
        with self._cond:
            if not self._cond.wait_for(lambda: ["endsession"] in self._said[count:], 15):
                raise AssertionError("the key state sampler did not end the session")
            return next(int(w[1]) for w in self._said[count:] if w[0] == "queryendsession")

    def mark(self):
        with self._cond:
            return len(self._frames)

    def rising(self, vk, since=0):
        """When the key was seen going down, in ms."""
        times, before = [], False
        for _, at, down in self.frames(since):
            if vk in down and not before:
                times.append(at)
            before = vk in down
        return times

    def frames(self, since=0):
        """(sample number, ms, keys down) of each frame since the mark."""
        with self._cond:
            return list(self._frames[since:])


def keys_down_in_a_fresh_process():
    """The keys down as a process sees them that starts now and asks once."""
    said = run("wine", HELPERS / "key_state_sampler.exe", "--now").split()
    assert said[:1] == ["now"], said
    return {int(v) for v in said[1:]}


class App:
    """tippomat.exe, its X window and what the inspector reads from it (the
    inspector reads the topmost Tippomat window: with two running, the one
    last clicked). `others`: the X windows of Tippomats already running."""

    def __init__(self, exe=EXE, others=()):
        self.proc = subprocess.Popen(["wine", str(exe)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        inspector("wait", "30")
        self.xid = wait_until(
            lambda: [x for x in xdo("search", "--sync", "--onlyvisible", "--name", "^Tippomat$").split()
                     if x not in others], 15, "the window")[0]
        self.settle()

    def settle(self):
        """The window is centred after it is created; a click aimed at where
        X had it a moment before lands on the bare root window. Drive it
        only once Wine and X agree where its client area is (with no window
        manager the X window is the client area)."""
        def placed():
            geometry = xdo("getwindowgeometry", "--shell", self.xid)
            values = dict(line.split("=", 1) for line in geometry.split())
            state = self.state()
            return state if state["origin"] == (int(values["X"]), int(values["Y"])) else None
        state = wait_until(placed, 15, "the window to settle where Wine placed it")
        self.left, self.top = state["origin"]
        self.rects = {name: c["rect"] for name, c in state["controls"].items()}

    def state(self):
        controls, boxes, foreground, origin = {}, [], False, None
        for line in inspector("state", self.xid).splitlines():
            m = re.match(r"control (\w+) enabled=(\d) focus=(\d) rect=([\d,-]+) text=(.*)$", line)
            if m:
                controls[m[1]] = {"enabled": m[2] == "1", "focus": m[3] == "1",
                                  "rect": tuple(int(v) for v in m[4].split(",")), "text": m[5]}
            elif line.startswith("messagebox "):
                boxes.append(tuple(line[len("messagebox "):].split("|", 1)))
            elif line.startswith("foreground "):
                foreground = line.endswith("1")
            elif line.startswith("origin "):
                origin = tuple(int(v) for v in line.split()[1].split(","))
        return {"controls": controls, "messageboxes": boxes, "foreground": foreground, "origin": origin}

    def text(self, name):
        return self.state()["controls"][name]["text"]

    def focused(self):
        return [n for n, c in self.state()["controls"].items() if c["focus"]]

    def click(self, name):
        left, top, width, height = self.rects[name]
        xdo("mousemove", self.left + left + width // 2, self.top + top + height // 2, "click", "1")
        time.sleep(0.15)

    def key(self, *keys):
        xdo("key", "--delay", "40", *keys)
        time.sleep(0.1)

    def type(self, text):
        xdo("type", "--delay", "40", text)
        time.sleep(0.1)

    def choose_key(self, typed):
        self.click("Command1")
        wait_until(lambda: self.text("Label1") == "Press an Ascii-Key", 5, "the key capture")
        self.type(typed)

    def set_bound(self, name, text):
        """Clicks into the field, deletes what is there and types the text.
        Without a window manager Wine now and then takes a moment before a
        window it has just mapped takes the click, and the keys typed
        meanwhile go elsewhere: then the field is set again."""
        for _ in range(3):
            self.click(name)
            wait_until(lambda: self.focused() == [name], 5, f"the focus in {name}")
            self.key("End", *["BackSpace"] * (len(self.text(name)) + 1))
            if text:
                self.type(text)
            if self.text(name) == text:
                return
            time.sleep(0.5)
        assert self.text(name) == text, f"{name} holds {self.text(name)!r}, typed {text!r}"

    def keyboard_focus(self):
        """The X input focus on the window, as a window manager gives it to
        the active window: keys reach it wherever the pointer rests."""
        xdo("windowfocus", "--sync", self.xid)

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()


def gaps(chars):
    return [b[1] - a[1] for a, b in zip(chars, chars[1:])]


def check_waits(waits, low, high):
    """Every wait between low and high ms, with 25 ms of room for a late
    key (which also shortens the wait after it): the machine is shared and
    Wine adds its own delivery. One hold-up of the machine is set aside: a
    wait longer than that (the key came late) and, when it is shorter, the
    wait after it (the next key kept its due time). Tippomat never makes a
    wait longer by itself, so a second one fails. The accuracy is measured
    by measure_waits.py."""
    assert waits, "no waits measured"
    kept = list(waits)
    late = [i for i, w in enumerate(kept) if w > high + 25]
    if len(late) == 1:
        i = late[0]
        catch_up = 2 if i + 1 < len(kept) and kept[i + 1] < low - 25 else 1
        del kept[i:i + catch_up]
    assert all(low - 25 <= w <= high + 25 for w in kept), f"waits outside {low}..{high} ms: {waits}"


# The tests. Each gets a fresh Tippomat and the shared receiver.

def check_layout():
    result = subprocess.run(["wine", str(HELPERS / "inspect_window.exe"), "layout", str(ICON)],
                            capture_output=True, text=True, timeout=60)
    failures = [line for line in result.stdout.splitlines() if line.startswith("FAIL")]
    assert result.returncode == 0 and not failures, \
        "the window differs from the description:\n" + "\n".join(failures or [result.stdout])
    return result.stdout


def set_user_setting(key, value, data, kind="REG_SZ"):
    """Writes a value of the user's settings. Wine's reg.exe now and then
    exits with 1 and says nothing; the write is tried again then, so that a
    setting meant for one test never stays behind for the next ones."""
    for attempt in range(5):
        if subprocess.run(["wine", "reg", "add", key, "/v", value, "/t", kind, "/d", str(data), "/f"],
                          capture_output=True).returncode == 0:
            return
        time.sleep(0.5)
    raise AssertionError(f"{key}\\{value} could not be set to {data}")


def set_dpi(dpi):
    set_user_setting(r"HKCU\Control Panel\Desktop", "LogPixels", dpi, "REG_DWORD")


def set_decimal_separator(separator):
    set_user_setting(r"HKCU\Control Panel\International", "sDecimal", separator)


def test_layout_and_resources_match_the_description(app, receiver):
    assert "ok dpi 96" in check_layout()
    # Initial states as the user sees them.
    state = app.state()["controls"]
    assert state["Command2"]["text"] == "Start" and not state["Command2"]["enabled"]
    assert state["Label1"]["text"] == "'none'"
    assert (state["Text1"]["text"], state["Text2"]["text"]) == ("1", "2")
    assert app.focused() == ["Command1"], app.focused()
    print("    screenshot:", screenshot("window"))


def test_tab_and_shift_tab_follow_the_tab_order(app, receiver):
    def walk(keys):
        seen = []
        for k in keys:
            app.key(k)
            seen.append(app.focused()[0])
        return seen

    app.click("Command1")
    # Command2 is disabled and skipped until a key is chosen.
    assert walk(["Tab"] * 3) == ["Text1", "Text2", "Command1"]
    assert walk(["shift+Tab"] * 3) == ["Text2", "Text1", "Command1"]
    app.type("k")
    assert app.text("Label1") == "'K'"
    assert walk(["Tab"] * 4) == ["Text1", "Command2", "Text2", "Command1"]
    assert walk(["shift+Tab"] * 4) == ["Text2", "Command2", "Text1", "Command1"]
    # On the focused button Enter presses it, as Space does.
    assert walk(["Tab", "Tab"]) == ["Text1", "Command2"]
    app.key("Return")
    assert app.text("Command2") == "Stopp"
    app.key("space")
    assert app.text("Command2") == "Start"


def test_random_waits_then_stop_types_nothing_more(app, receiver):
    app.choose_key("a")
    state = app.state()["controls"]
    assert state["Label1"]["text"] == "'A'" and state["Command2"]["enabled"]
    app.set_bound("Text1", "0.2")
    app.set_bound("Text2", "0.4")
    app.click("Command2")
    assert app.text("Command2") == "Stopp"
    mark = receiver.mark()
    receiver.focus()
    time.sleep(3.0)
    app.click("Command2")
    assert app.text("Command2") == "Start"
    chars = receiver.chars(mark)
    assert len(chars) >= 5 and {c for c, _ in chars} == {"a"}, chars
    # Waits between 201 and 399 ms (bounds 200 and 400: see the wait drawing).
    check_waits(gaps(chars), 201, 399)
    # The key goes out with its scan code: a on a US layout is scan code 0x1E.
    downs = [args for kind, args, _ in receiver.events(mark) if kind == "down"]
    assert downs and all(args == [ord("A"), 0x1E] for args in downs), downs
    # Stopped: nothing for more than twice the longest wait.
    after = receiver.mark()
    receiver.focus()
    time.sleep(1.0)
    assert receiver.chars(after) == [], receiver.chars(after)


def test_fixed_wait_and_a_new_key_during_the_run(app, receiver):
    app.choose_key("a")
    app.set_bound("Text1", "1.5")
    app.set_bound("Text2", "1.5")
    app.click("Command2")
    mark = receiver.mark()
    receiver.focus()
    wait_until(lambda: len(receiver.chars(mark)) >= 2, 6, "two keys")
    # Right after a key, well within the wait: arm the capture, type a capital
    # B, back to the receiver. Nothing slower in between, so that no key of
    # the cycle lands in Tippomat's own window.
    count = len(receiver.chars(mark))
    wait_until(lambda: len(receiver.chars(mark)) > count, 3, "the next key")
    switched = receiver.mark()
    app.click("Command1")
    app.key("shift+b")
    receiver.focus()
    assert app.text("Label1") == "'B'" and app.text("Command2") == "Stopp"
    wait_until(lambda: len(receiver.chars(switched)) >= 2, 6, "keys after the switch")
    app.click("Command2")
    chars = receiver.chars(mark)
    old, new = [c for c, _ in receiver.chars(mark)[:count + 1]], [c for c, _ in receiver.chars(switched)]
    assert set(old) == {"a"} and set(new) == {"B"}, (old, new)
    # The run went on through the switch: every wait is the fixed one.
    check_waits(gaps(chars), 1500, 1500)
    # Upper case comes with Shift held around the key (after the release of
    # the a that was still held at the switch).
    events = [(kind, args[0]) for kind, args, _ in receiver.events(switched) if kind in ("down", "up")]
    events = events[events.index(("down", 0x10)):]
    assert events[:4] == [("down", 0x10), ("down", ord("B")), ("up", ord("B")), ("up", 0x10)], events


def test_fixed_waits_keep_their_length_without_drift(app, receiver):
    app.choose_key("a")
    app.set_bound("Text1", "0.1")
    app.set_bound("Text2", "0.1")
    app.click("Command2")
    mark = receiver.mark()
    receiver.focus()
    # Twenty waits at a time, up to three times: a stretch in which the
    # machine held the process up (a wait longer than 100 ms plus the room of
    # check_waits) says nothing about the timer, so the next one is taken.
    # The first key may have been typed before the receiver had the focus.
    held_up = []
    for stretch in range(3):
        first = 1 + 21 * stretch
        wait_until(lambda: len(receiver.chars(mark)) >= first + 21, 10, f"{first + 21} keys")
        waits = gaps(receiver.chars(mark)[first:first + 21])
        if max(waits) <= 125:
            break
        held_up.append(waits)
    app.click("Command2")
    assert len(held_up) < 3, f"held up in every stretch: {held_up}"
    check_waits(waits, 100, 100)
    errors = sorted(abs(w - 100) for w in waits)
    assert errors[len(errors) // 2] < 3, f"median error {errors[len(errors) // 2]:.2f} ms: {waits}"
    # Each wait counts from when the previous key was due, so a late key does
    # not push the later ones: 20 waits take 2 s, give or take one key's delay.
    assert abs(sum(waits) - 2000) < 10, f"20 waits took {sum(waits):.2f} ms"


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_waiting_keeps_the_processor_free(app, receiver):
    app.choose_key("a")
    app.set_bound("Text1", "1.5")
    app.set_bound("Text2", "1.5")
    # Start, stop, and start again after the stopped wait would have ended:
    # the end of that wait must not make the next wait a busy one.
    app.click("Command2")
    app.click("Command2")
    time.sleep(2.0)
    app.click("Command2")
    receiver.focus()
    before = cpu_seconds(app.proc.pid)
    time.sleep(3.0)
    used = cpu_seconds(app.proc.pid) - before
    app.click("Command2")
    assert used < 0.3, f"{used:.2f} s of processor time in 3 s of waiting"


def test_own_window_keys_pass_the_key_preview(app, receiver):
    app.choose_key("7")
    app.set_bound("Text1", "3")
    app.set_bound("Text2", "3")
    app.click("Command2")
    # The capture armed while Tippomat itself has the focus: the key it types
    # 3 s after the start arrives there, passes the key preview and is
    # captured, with nobody typing.
    app.click("Command1")
    assert app.text("Label1") == "Press an Ascii-Key"
    wait_until(lambda: app.text("Label1") == "'7'", 5, "the typed 7 to be captured")
    app.click("Command2")
    assert app.text("Command2") == "Start"
    assert (app.text("Text1"), app.text("Text2")) == ("3", "3")


def test_unusable_bound_gives_the_message_and_no_keys(app, receiver):
    app.choose_key("a")
    app.set_bound("Text1", "")
    app.click("Command2")
    boxes = wait_until(lambda: app.state()["messageboxes"], 5, "the message box")
    caption, text = boxes[0]
    assert caption == "Tippomat" and "Feld nach „Alle“" in text, boxes
    print("    screenshot:", screenshot("message"))
    mark = receiver.mark()
    app.key("Return")  # the box has the focus: OK
    wait_until(lambda: not app.state()["messageboxes"], 5, "the box to close")
    assert app.text("Command2") == "Start"
    receiver.focus()
    time.sleep(1.5)
    assert receiver.chars(mark) == [] and app.running()


def test_held_modifiers_and_caps_lock_do_not_change_the_key(app, receiver):
    app.choose_key("a")
    app.set_bound("Text1", "0.2")
    app.set_bound("Text2", "0.2")
    app.click("Command2")
    receiver.focus()
    results = {}
    for name, down, up in [("Shift held", ["keydown", "shift"], ["keyup", "shift"]),
                           ("Ctrl held", ["keydown", "ctrl"], ["keyup", "ctrl"]),
                           ("Alt held", ["keydown", "alt"], ["keyup", "alt"]),
                           ("Caps Lock on", ["key", "Caps_Lock"], ["key", "Caps_Lock"])]:
        xdo(*down)
        time.sleep(0.1)
        mark = receiver.mark()
        time.sleep(0.7)
        results[name] = "".join(c for c, _ in receiver.chars(mark))
        xdo(*up)
        time.sleep(0.1)
    app.click("Command2")
    wrong = {name: typed for name, typed in results.items() if not typed or set(typed) != {"a"}}
    assert not wrong, f"typed instead of a: {wrong}"


def test_modifiers_the_user_lets_go_never_stay_held(app, receiver):
    """Shift and Ctrl pressed and let go again and again while keys go out
    every 2 ms: each time the user lets go, the key goes up and stays up
    (Tippomat lets it up around its key and presses it again only while the
    user still holds it), and nothing is held after the run."""
    sampler = KeyState()
    try:
        app.choose_key("a")
        app.set_bound("Text1", "0.002")
        app.set_bound("Text2", "0.002")
        app.click("Command2")
        mark = receiver.mark()
        receiver.focus()
        wait_until(lambda: len(receiver.chars(mark)) >= 20, 5, "keys of the cycle")
        stuck = []
        rounds = 300
        for i in range(rounds):
            key, vks = ("shift", {0x10, 0xA0}) if i % 2 == 0 else ("ctrl", {0x11, 0xA2})
            # Held for 0 to 10 ms: let go at every point of the 2 ms cycle.
            xdo("keydown", key, "sleep", f"{(i * 7 % 11) / 1000:.3f}", "keyup", key)
            deadline = time.monotonic() + 1.0
            while sampler.now() & vks:
                if time.monotonic() > deadline:
                    stuck.append((i, key))
                    xdo("keydown", key, "keyup", key)  # free for the next rounds
                    break
                time.sleep(0.01)
        typed = len(receiver.chars(mark))
        assert not stuck, f"held after the user let go, in {len(stuck)} of {rounds} rounds: {stuck[:10]}"
        # F6: under Wine a click waits behind the ticks of a 2 ms cycle.
        xdo("key", "F6")
        wait_until(lambda: app.text("Command2") == "Start", 5, "the stop by F6")
        time.sleep(0.5)
        left = sampler.now() | keys_down_in_a_fresh_process()
        assert not left, f"keys held after the run: {sorted(left)}"
        assert typed > 500, f"only {typed} keys typed during the run"
    finally:
        sampler.stop()


VK_Z = 0x5A


def key_presses(receiver, vk, since=0):
    """(down, up) times in ms of each press of vk in the receiver; up is None
    while it is down."""
    presses = []
    for kind, args, at in receiver.events(since):
        if args and args[0] == vk:
            if kind == "down":
                presses.append([at, None])
            elif kind == "up" and presses and presses[-1][1] is None:
                presses[-1][1] = at
    return presses


def seen_by_sampler(presses, sampler, vk, since=0):
    """(presses the sampler looked at 60 times a second, how many of those it
    saw down at one of its frames). The receiver stamps a key when it gets
    round to it, a little after the key went down or up: a frame that saw
    the key down belongs to the press whose release was stamped first after
    it. A press during which the sampler was held up (a frame more than 25 ms
    after the one before) is left out: the shared machine stalls programs."""
    frames = [(t, vk in keys) for _, t, keys in sampler.frames(since)]
    times = [t for t, _ in frames]
    looked = seen = 0
    before = float("-inf")
    for down, up in presses:
        up = float("inf") if up is None else up + 2
        first, last = bisect.bisect_left(times, down - 10) - 1, bisect.bisect_right(times, up)
        span = times[max(first, 0):last + 1]
        if first >= 0 and last < len(times) and all(b - a <= 25 for a, b in zip(span, span[1:])):
            looked += 1
            seen += any(before < t <= up and down_then for t, down_then in frames)
        before = up
    return looked, seen


def sample_tippomat(app, receiver, samplers, bound, keys):
    """Tippomat types z every `bound` seconds into the receiver while the
    samplers look: (presses, (looked at, seen) by each sampler, characters)."""
    app.set_bound("Text1", bound)
    app.set_bound("Text2", bound)
    app.click("Command2")
    mark, sampled = receiver.mark(), [sampler.mark() for sampler in samplers]
    receiver.focus()
    wait_until(lambda: len(receiver.chars(mark)) >= keys + 2, keys * float(bound) * 3 + 10, f"{keys} keys")
    xdo("key", "F6")
    wait_until(lambda: app.text("Command2") == "Start", 5, "the stop by F6")
    # The first key may have come before the receiver had the focus, the last
    # may be cut short by F6.
    presses = key_presses(receiver, VK_Z, mark)[1:keys + 1]
    chars = [(c, t) for c, t in receiver.chars(mark) if presses[0][0] <= t <= presses[-1][1] + 5]
    return presses, [seen_by_sampler(presses, s, VK_Z, m) for s, m in zip(samplers, sampled)], chars


def sample_xdotool(receiver, samplers, delay, keys):
    """The same for `xdotool key --delay`, which holds each key about half the
    delay: (presses, (looked at, seen) by each sampler)."""
    receiver.focus()
    mark, sampled = receiver.mark(), [sampler.mark() for sampler in samplers]
    xdo("key", "--delay", delay, "--repeat", keys, "z")
    time.sleep(0.3)
    presses = key_presses(receiver, VK_Z, mark)
    return presses, [seen_by_sampler(presses, s, VK_Z, m) for s, m in zip(samplers, sampled)]


# (bound, keys, least share seen by a sampler at 60 frames a second)
SAMPLING_RUNS = [("0.05", 100, 0.95), ("0.1", 100, 0.99), ("0.3", 40, 0.99)]


def check_sampling(layout, scan):
    """On the layout, a game's sampler sees the held keys, and the receiver
    gets exactly one z per wait, from the layout's z key."""
    run("setxkbmap", layout)
    layout_receiver = app = sampler = None
    try:
        layout_receiver, app, sampler = Receiver(), App(), KeyState()
        app.choose_key("z")
        figures = []
        for bound, keys, least in SAMPLING_RUNS:
            presses, [(looked, seen)], chars = sample_tippomat(app, layout_receiver, [sampler], bound, keys)
            figures.append(f"{bound} s: {seen} of {looked} seen ({len(presses) - looked} of {len(presses)} "
                           f"left out: sampler held up)")
            assert looked >= len(presses) / 3, \
                f"{layout}, {bound} s: the sampler kept its 60 frames a second for {looked} of {len(presses)}"
            assert seen >= least * looked, f"{layout}, {bound} s: the sampler saw {seen} of {looked}"
            # Each press up before the next, with one character: no repeat.
            assert all(up is not None for _, up in presses), f"{layout}, {bound} s: a press without release"
            assert [c for c, _ in chars] == ["z"] * len(presses), \
                f"{layout}, {bound} s: {len(presses)} presses gave {[c for c, _ in chars]}"
        downs = {tuple(args) for kind, args, _ in layout_receiver.events() if kind == "down" and args[0] == VK_Z}
        assert downs == {(VK_Z, scan)}, f"{layout}: z went as {downs}"
        presses, [(looked, seen)] = sample_xdotool(layout_receiver, [sampler], 200, 30)
        print(f"    {layout}: " + "; ".join(figures) + f"; xdotool --delay 200: {seen} of {looked} seen")
    finally:
        for process in (app, layout_receiver, sampler):
            if process is not None:
                process.stop()
        run("setxkbmap", "us")


def test_held_keys_are_seen_by_a_sampling_game_on_us(app, receiver):
    app.stop()
    check_sampling("us", 0x2C)


def test_held_keys_are_seen_by_a_sampling_game_on_de(app, receiver):
    """On QWERTZ the z key sits where y is on a US layout."""
    app.stop()
    check_sampling("de", 0x15)


def stop_during_a_hold(start, stop, stopped, sampler, receiver):
    """Starts the cycle, stops it with `stop` right after a key went down,
    and checks that the key is up at once and nothing stays held. Tried until
    the stop came inside the 40 ms hold (the sampler saw the key go up
    sooner than the hold would have let it)."""
    released = []
    for _ in range(8):
        app = start()
        try:
            mark, sampled = receiver.mark(), sampler.mark()
            receiver.focus()
            wait_until(lambda: key_presses(receiver, VK_Z, mark), 5, "a key of the cycle")
            # Right after the next key goes down: watched closely.
            count = len(key_presses(receiver, VK_Z, mark))
            deadline = time.monotonic() + 5
            while len(key_presses(receiver, VK_Z, mark)) == count and time.monotonic() < deadline:
                time.sleep(0.001)
            stop(app)
            down = key_presses(receiver, VK_Z, mark)[-1][0]
            wait_until(lambda: stopped(app), 5, "the stop")
            left = sampler.now()
            assert not left, f"held after the stop: {sorted(left)}"
            time.sleep(0.1)
            # The key's release, or a moment it was up by: the first frame of
            # the sampler that saw it up.
            up = next((t for _, t, keys in sampler.frames(sampled) if t > down and VK_Z not in keys), None)
            if up is not None and up - down < 35:
                return
            released.append(None if up is None else round(up - down))
        finally:
            app.stop()
            time.sleep(0.3)  # its window gone before the next one is looked for
    raise AssertionError(f"the key never went up at the stop: up {released} ms after it went down")


def start_z_cycle(app):
    app.choose_key("z")
    app.set_bound("Text1", "0.3")
    app.set_bound("Text2", "0.3")
    app.click("Command2")
    assert app.text("Command2") == "Stopp"
    return app


def test_stopp_and_f6_during_a_hold_let_the_key_up(app, receiver):
    app.stop()  # one Tippomat at a time: each try starts its own
    sampler = KeyState()
    try:
        stop_during_a_hold(lambda: start_z_cycle(App()), lambda a: a.click("Command2"),
                           lambda a: a.text("Command2") == "Start", sampler, receiver)
        stop_during_a_hold(lambda: start_z_cycle(App()), lambda a: xdo("key", "F6"),
                           lambda a: a.text("Command2") == "Start", sampler, receiver)
    finally:
        sampler.stop()


def test_closing_the_window_during_a_hold_lets_the_key_up(app, receiver):
    app.stop()  # one Tippomat at a time: each try starts its own
    sampler = KeyState()
    try:
        stop_during_a_hold(lambda: start_z_cycle(App()), lambda a: sampler.close("Tippomat"),
                           lambda a: not a.running(), sampler, receiver)
    finally:
        sampler.stop()


def guard_processes():
    """The Unix pids of the key guards running in this test's Wine prefix."""
    prefix = f"WINEPREFIX={os.environ.get('WINEPREFIX', '')}".encode()
    pids = []
    for proc in pathlib.Path("/proc").iterdir():
        try:
            if proc.name.isdigit() and b"tippomat-keyguard" in (proc / "cmdline").read_bytes() \
                    and prefix in (proc / "environ").read_bytes().split(b"\0"):
                pids.append(int(proc.name))
        except OSError:
            pass
    return pids


def tagged(watch, since=0):
    """(event, vk, sender's process id, kind) of each key event input_watch
    saw that a Tippomat sent: kind 1 its keys, 2 a user's key pressed again,
    3 its key guard (src/windows/input_tags.h)."""
    events = []
    for line in watch.lines[since:]:
        words = line.split()
        if len(words) == 3 and words[0] in ("key", "release"):
            extra = int(words[2], 16)
            if extra >> 48 == 0x5469:
                events.append((words[0], int(words[1]), (extra >> 8) & 0xFFFFFFFF, extra & 0xFF))
    return events


def end_during_a_hold(end, sampler, receiver, watch, then=None):
    """Starts a cycle (z every 0.3 s), ends it with `end(app)` right after a
    key went down, and checks that nothing stays down (the sampler) and
    nothing more is typed. Tried until an end came inside the 40 ms hold: the
    key guard let the key up, not Tippomat (input_watch sees the guard's
    tag). `then(app)` follows that try."""
    for attempt in range(1, 9):
        app = start_z_cycle(App())
        try:
            mark, watched = receiver.mark(), len(watch.lines)
            receiver.focus()
            wait_until(lambda: key_presses(receiver, VK_Z, mark), 5, "a key of the cycle")
            count = len(key_presses(receiver, VK_Z, mark))
            deadline = time.monotonic() + 5
            while len(key_presses(receiver, VK_Z, mark)) == count and time.monotonic() < deadline:
                time.sleep(0.001)
            end(app)
            try:
                wait_until(lambda: not sampler.now(), 2, "nothing held")
            except AssertionError:
                raise AssertionError(f"held after the end: {sorted(sampler.now())}") from None
            time.sleep(1.0)  # three waits
            # The key that was down at the end, once, and no key after it.
            presses, chars = key_presses(receiver, VK_Z, mark), receiver.chars(mark)
            assert len(presses) == count + 1 and len(chars) == len(presses), \
                f"after the end: {len(presses) - count} presses, {len(chars) - count} characters"
            if any(event == "release" and vk == VK_Z and kind == 3
                   for event, vk, _, kind in tagged(watch, watched)):
                print(f"    the key guard let the key up at try {attempt}")
                if then is not None:
                    then(app)
                return
        finally:
            app.stop()
            time.sleep(0.3)
    raise AssertionError("no end came inside a hold in 8 tries")


def test_the_key_guard_lets_the_key_up_when_tippomat_is_killed_during_a_hold(app, receiver):
    """TerminateProcess (as "taskkill /f" does) and the process killed
    outright (as a crash ends it) while the key is down: the key guard lets
    it up at once, and then ends itself."""
    app.stop()  # one Tippomat at a time: each try starts its own
    sampler, watch = KeyState(), InputWatch()
    try:
        for end in (lambda a: sampler.terminate("Tippomat"), lambda a: a.proc.kill()):
            end_during_a_hold(end, sampler, receiver, watch)
            wait_until(lambda: not guard_processes(), 5, "the key guard to end")
    finally:
        watch.stop()
        sampler.stop()


def test_the_key_guard_lets_the_key_up_while_tippomat_is_stopped(app, receiver):
    """Tippomat stopped (SIGSTOP, as a debugger or a frozen machine stops
    it) while the key is down: the key guard lets it up soon after its
    release was due. Running again, Tippomat types on, one character a key,
    and F6 leaves nothing held."""
    app.stop()
    sampler, watch = KeyState(), InputWatch()

    def go_on(stopped):
        os.kill(stopped.proc.pid, signal.SIGCONT)
        mark = receiver.mark()
        wait_until(lambda: len(key_presses(receiver, VK_Z, mark)) >= 3, 5, "keys once it runs again")
        xdo("key", "F6")
        wait_until(lambda: stopped.text("Command2") == "Start", 5, "the stop by F6")
        presses = key_presses(receiver, VK_Z, mark)
        assert all(up is not None for _, up in presses), presses
        assert len(receiver.chars(mark)) == len(presses), (receiver.chars(mark), presses)
        assert not sampler.now(), sorted(sampler.now())

    try:
        end_during_a_hold(lambda a: os.kill(a.proc.pid, signal.SIGSTOP), sampler, receiver, watch, go_on)
    finally:
        watch.stop()
        sampler.stop()


def test_the_key_guard_runs_from_the_first_start_until_tippomat_ends(app, receiver):
    """No guard before the first Start, one from then on (the same across
    Stopp and Start), none once the window is closed. Copied alone, without
    the guard's program beside it, Tippomat types as before and says
    nothing about it."""
    assert not guard_processes(), guard_processes()
    start_fast_cycle(app, receiver)
    guards = wait_until(guard_processes, 5, "the key guard")
    app.click("Command2")
    app.click("Command2")
    assert app.text("Command2") == "Stopp"
    assert guard_processes() == guards, (guard_processes(), guards)
    app.click("Command2")
    app.click("Label3")
    app.key("alt+F4")
    wait_until(lambda: not app.running(), 5, "the program to end")
    wait_until(lambda: not guard_processes(), 5, "the key guard to end")

    alone = pathlib.Path(tempfile.mkdtemp())
    lone = None
    try:
        shutil.copy(EXE, alone)
        lone = App(alone / EXE.name)
        start_fast_cycle(lone, receiver)
        assert not lone.state()["messageboxes"] and not guard_processes()
        lone.click("Command2")
        assert lone.text("Command2") == "Start"
    finally:
        if lone is not None:
            lone.stop()
        shutil.rmtree(alone)


def one_piece_keys(receiver, count=300):
    """Wine's own share, without Tippomat: one program types K with Shift and
    another j, each key in one SendInput call (one_piece_keys.exe), into the
    receiver at once. Answers how many of the j arrived as J: Windows puts
    the keys of one call in as one piece, Wine lets the other program's keys
    in between."""
    receiver.focus()
    mark = receiver.mark()
    helpers = [subprocess.Popen(["wine", str(HELPERS / "one_piece_keys.exe"), str(count), *args],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for args in ([str(ord("K")), "shift"], [str(ord("J"))])]
    for helper in helpers:
        helper.wait(60)
    time.sleep(0.3)
    return [c for c, _ in receiver.chars(mark)].count("J")


def test_two_tippomats_typing_two_keys_leave_no_shift_down(app, receiver):
    """Two Tippomats side by side, one typing K (with Shift), the other j,
    both every 20 to 40 ms into the receiver. Each tags its keys as its own.
    The second finds the first one's Shift down now and then, as if the user
    held it, and lets it up for its j: it never presses it again once the
    first has let it go. Nothing is held once both are closed.

    The characters are printed, not checked: Wine lets the keys of one
    Tippomat in between the keys of the other's SendInput call (its Shift
    and its key), which Windows never does; the same happens without
    Tippomat (one_piece_keys, printed beside)."""
    sampler, watch = KeyState(), InputWatch()
    second = None
    try:
        app.choose_key("K")
        app.set_bound("Text1", "0.02")
        app.set_bound("Text2", "0.04")
        sampler.move("Tippomat", 620, 20)  # beside the second, which opens in the middle
        app.settle()
        second = App(others=[app.xid])
        second.choose_key("j")
        second.set_bound("Text1", "0.02")
        second.set_bound("Text2", "0.04")
        watched = len(watch.lines)
        for tippomat in (app, second):
            tippomat.click("Command2")
            assert tippomat.text("Command2") == "Stopp"
        mark = receiver.mark()
        receiver.focus()
        time.sleep(8)
        for running in (1, 0):
            sampler.close("Tippomat")
            wait_until(lambda: [app.running(), second.running()].count(True) == running, 5, "a window to close")
        time.sleep(0.2)
        left = sampler.now()
        typed = "".join(c for c, _ in receiver.chars(mark))

        # Whose keys: K the first one's, j the second one's.
        keys = [line.split() for line in watch.lines[watched:] if line.startswith(("key ", "release "))]
        senders = {vk: {int(extra, 16) for _, code, extra in keys if int(code) == vk} for vk in (ord("K"), ord("J"))}
        assert senders[ord("K")] and senders[ord("J")], senders
        assert not senders[ord("K")] & senders[ord("J")], \
            f"the two Tippomats tag their keys alike: {[hex(t) for t in senders[ord('K')]]}"
        # Each Shift press again of the second one against the first one's
        # Shift as the first one left it: after its release is the fault.
        events = tagged(watch, watched)
        first = next(pid for _, vk, pid, _ in events if vk == ord("K"))
        first_shift = False
        again_after_release = 0
        for event, vk, pid, kind in events:
            if vk == 0xA0 and pid == first:
                first_shift = event == "key"
            elif vk == 0xA0 and kind == 2 and event == "key" and not first_shift:
                again_after_release += 1
        wine_alone = one_piece_keys(receiver)
        others = len(typed) - typed.count("K") - typed.count("j")
        print(f"    {typed.count('K')} K, {typed.count('j')} j, {others} other typed; Shift pressed again after "
              f"its release: {again_after_release}; without Tippomat, Wine turned {wine_alone} of 300 j into J")
        assert not left, f"held after both ended: {sorted(left)}"
        assert again_after_release == 0, f"Shift pressed again after its release {again_after_release} times"
        assert typed.count("K") > 20 and typed.count("j") > 20, typed
    finally:
        if second is not None:
            second.stop()
        watch.stop()
        sampler.stop()


def test_log_off_stops_the_cycle_with_the_key_up(app, receiver):
    """What Windows sends at log-off and shut-down, during a hold: the
    window agrees (TRUE), the key is up at once, the cycle stopped
    ("Start"), and nothing is typed afterwards."""
    sampler = KeyState()
    try:
        start_z_cycle(app)
        mark = receiver.mark()
        receiver.focus()
        wait_until(lambda: key_presses(receiver, VK_Z, mark), 5, "a key of the cycle")
        count = len(key_presses(receiver, VK_Z, mark))
        wait_until(lambda: len(key_presses(receiver, VK_Z, mark)) > count, 5, "the next key")
        answer = sampler.end_session("Tippomat")
        left = sampler.now()
        ended = receiver.mark()
        time.sleep(1.0)
        assert answer == 1, f"WM_QUERYENDSESSION answered {answer}"
        assert not left, f"held after the end of the session: {sorted(left)}"
        assert receiver.chars(ended) == [], f"typed after the end of the session: {receiver.chars(ended)}"
        assert app.text("Command2") == "Start"
    finally:
        sampler.stop()


def test_the_shortest_waits_press_and_release_once_per_wait(app, receiver):
    """At 1 ms the key goes down and up at once, at 2 ms it is held 1 ms: each
    press is released before the next, one character each, nothing held."""
    sampler = KeyState()
    try:
        app.choose_key("z")
        for bound in ["0.001", "0.002"]:
            app.set_bound("Text1", bound)
            app.set_bound("Text2", bound)
            app.click("Command2")
            mark = receiver.mark()
            receiver.focus()
            wait_until(lambda: len(receiver.chars(mark)) >= 300, 20, "300 keys")
            # F6: under Wine a click waits behind the ticks of so short a cycle.
            xdo("key", "F6")
            wait_until(lambda: app.text("Command2") == "Start", 5, "the stop by F6")
            time.sleep(0.2)
            events = [(kind, args[0]) for kind, args, _ in receiver.events(mark) if kind in ("down", "up")]
            zs = [kind for kind, vk in events if vk == VK_Z]
            assert zs and zs[-1] == "up", f"{bound} s: z left down"
            assert all(a != b for a, b in zip(zs, zs[1:])), f"{bound} s: a press not released before the next"
            assert len(receiver.chars(mark)) == zs.count("down"), f"{bound} s: not one character per press"
            assert not sampler.now(), f"{bound} s: held after the run: {sorted(sampler.now())}"
    finally:
        sampler.stop()


def test_bound_fields_keep_their_longest_numeric_start(app, receiver):
    # (text in the field, keys pressed in it, text afterwards)
    cases = [
        ("12", ["End", "x"], "12"),
        ("12", ["Home", "Right", "x"], "1"),
        ("12", ["Home", "x"], ""),
        ("", ["x"], ""),
        ("", ["period"], ""),
        ("1", ["period", "5"], "1.5"),
        # The caret stays at the end after a trimmed character: typing goes on.
        ("12", ["End", "x", "3"], "123"),
    ]
    wrong = []
    for before, keys, after in cases:
        app.set_bound("Text1", before)
        app.key(*keys)
        if app.text("Text1") != after:
            wrong.append((before, keys, app.text("Text1"), after))
    assert not wrong, f"(before, keys, got, expected): {wrong}"
    # Armed while a field has the focus: the 3 is captured and stays in the
    # field, the x is captured and trimmed away again.
    for typed, after in [("3", "123"), ("x", "12")]:
        app.set_bound("Text2", "12")
        app.click("Command1")
        app.click("Text2")
        app.key("End", typed)
        texts = (app.text("Label1"), app.text("Text2"))
        assert texts == (f"'{typed.upper()}'", after), texts
    # The click on Start puts the bounds in order by their texts; the writes
    # pass the fields' change handling, which keeps them.
    app.set_bound("Text1", "3")
    app.set_bound("Text2", "2")
    app.click("Command2")
    texts = (app.text("Text1"), app.text("Text2"), app.text("Command2"))
    assert texts == ("2", "3", "Stopp"), texts
    app.click("Command2")
    assert app.text("Command2") == "Start"


def test_decimal_comma_from_the_users_settings(app, receiver):
    app.stop()
    set_decimal_separator(",")
    german = None
    try:
        german = App()
        german.set_bound("Text1", "")
        german.key("0", "period", "2")
        assert german.text("Text1") == "02", "the point is no decimal separator here"
        german.choose_key("a")
        german.set_bound("Text1", "0,2")
        german.set_bound("Text2", "0,2")
        german.click("Command2")
        mark = receiver.mark()
        receiver.focus()
        time.sleep(1.5)
        german.click("Command2")
        check_waits(gaps(receiver.chars(mark)), 200, 200)
    finally:
        if german is not None:
            german.stop()
        set_decimal_separator(".")


def test_closing_the_window_ends_the_program_and_the_keys(app, receiver):
    app.choose_key("a")
    app.set_bound("Text1", "0.2")
    app.set_bound("Text2", "0.2")
    app.click("Command2")
    app.click("Label3")  # the window keeps the foreground: Alt+F4 goes to it
    app.key("alt+F4")
    wait_until(lambda: not app.running(), 5, "the program to end")
    mark = receiver.mark()
    receiver.focus()
    time.sleep(0.6)
    assert receiver.chars(mark) == []


def test_layout_scales_at_144_dpi(app, receiver):
    app.stop()
    set_dpi(144)
    try:
        scaled = App()
        try:
            # Every position, size and font from the description at 144 dpi.
            assert "ok dpi 144" in check_layout()
            print("    screenshot:", screenshot("window-144dpi"))
        finally:
            scaled.stop()
    finally:
        set_dpi(96)


def test_french_layout_types_the_chosen_characters(app, receiver):
    """On AZERTY a digit needs Shift, and a sits where q is on a US layout."""
    app.stop()
    run("setxkbmap", "fr")
    french_receiver = french = None
    try:
        french_receiver, french = Receiver(), App()
        french.set_bound("Text1", "0.2")
        french.set_bound("Text2", "0.2")
        seen = {}
        for typed in ["1", "a"]:
            french.choose_key(typed)
            assert french.text("Label1") == f"'{typed.upper()}'"
            french.click("Command2")
            mark = french_receiver.mark()
            french_receiver.focus()
            time.sleep(0.7)
            french.click("Command2")
            events = french_receiver.events(mark)
            seen[typed] = ({c for c, _ in french_receiver.chars(mark)},
                           {tuple(args) for kind, args, _ in events if kind == "down"})
        # Shift (scan 0x2A) with the 1 key (scan 0x02); a on the AZERTY a key (scan 0x10).
        assert seen["1"] == ({"1"}, {(0x10, 0x2A), (ord("1"), 0x02)}), seen["1"]
        assert seen["a"] == ({"a"}, {(ord("A"), 0x10)}), seen["a"]
    finally:
        for process in (french, french_receiver):
            if process is not None:
                process.stop()
        run("setxkbmap", "us")


STOP_TIP = "Stopp – auch mit F6 aus jedem Fenster"
TAKEN_TIP = "Stopp – F6 ist hier nicht verfügbar: Ein anderes Programm belegt die Taste"
VK_F6 = 0x75


def tooltip():
    return inspector("tooltip").strip("\r\n")


def f6_downs(receiver, since):
    return [args for kind, args, _ in receiver.events(since) if kind == "down" and args[0] == VK_F6]


def start_fast_cycle(app, receiver, bounds="0.2"):
    app.choose_key("a")
    app.set_bound("Text1", bounds)
    app.set_bound("Text2", bounds)
    app.click("Command2")
    assert app.text("Command2") == "Stopp"
    mark = receiver.mark()
    receiver.focus()
    wait_until(lambda: len(receiver.chars(mark)) >= 2, 5, "keys of the cycle")


def hover_start_button(app):
    """The pointer rests on the start button, the receiver keeping the focus."""
    left, top, width, height = app.rects["Command2"]
    xdo("mousemove", "600", "650")
    time.sleep(0.2)
    for step in range(5):
        xdo("mousemove", app.left + left + 20 + 10 * step, app.top + top + height // 3)
        time.sleep(0.05)
    time.sleep(1.2)


def test_f6_stops_the_run_from_the_receiving_window(app, receiver):
    assert tooltip() == ""
    start_fast_cycle(app, receiver)
    assert tooltip() == STOP_TIP
    hover_start_button(app)
    print("    screenshot:", screenshot("tooltip-while-running"))
    # Without a window manager, Wine sends keys where the pointer is: back
    # into the receiver.
    receiver.focus()
    mark = receiver.mark()
    xdo("key", "F6")
    wait_until(lambda: app.text("Command2") == "Start", 3, "the stop by F6")
    stopped = receiver.mark()
    time.sleep(0.8)
    assert receiver.chars(stopped) == [], receiver.chars(stopped)
    assert f6_downs(receiver, mark) == [], "F6 reached the receiver while it stopped the run"
    assert tooltip() == ""
    # Stopped: F6 is the receiver's own key again, and starts nothing.
    mark = receiver.mark()
    xdo("key", "--delay", "100", "F6", "F6")
    wait_until(lambda: len(f6_downs(receiver, mark)) == 2, 3, "both F6 in the receiver")
    time.sleep(0.5)
    assert app.text("Command2") == "Start" and receiver.chars(mark) == []


def test_f6_in_tippomats_own_window_stops_once(app, receiver):
    start_fast_cycle(app, receiver)
    app.click("Label3")  # Tippomat has the foreground, the keys go to it
    app.key("F6")
    wait_until(lambda: app.text("Command2") == "Start", 3, "the stop by F6")
    time.sleep(0.6)
    assert app.text("Command2") == "Start", "F6 acted twice: stopped, then started again"
    mark = receiver.mark()
    receiver.focus()
    time.sleep(0.6)
    assert receiver.chars(mark) == []


def test_f6_is_free_after_a_stop_by_an_unusable_bound(app, receiver):
    start_fast_cycle(app, receiver)
    assert tooltip() == STOP_TIP
    # The first bound emptied during the run: the next wait cannot be drawn.
    app.click("Text1")
    wait_until(lambda: app.focused() == ["Text1"], 3, "the focus in the first field")
    app.key("End", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
    boxes = wait_until(lambda: app.state()["messageboxes"], 5, "the message box")
    assert "Feld nach „Alle“" in boxes[0][1], boxes
    assert app.text("Command2") == "Start" and tooltip() == ""
    app.key("Return")
    wait_until(lambda: not app.state()["messageboxes"], 5, "the box to close")
    mark = receiver.mark()
    receiver.focus()
    xdo("key", "F6")
    wait_until(lambda: f6_downs(receiver, mark), 3, "F6 in the receiver")


def test_closing_the_window_gives_f6_back(app, receiver):
    start_fast_cycle(app, receiver)
    app.click("Label3")
    app.key("alt+F4")
    wait_until(lambda: not app.running(), 5, "the program to end")
    mark = receiver.mark()
    receiver.focus()
    xdo("key", "F6")
    wait_until(lambda: f6_downs(receiver, mark), 3, "F6 in the receiver")


def test_f6_held_by_another_program(app, receiver):
    holder = subprocess.Popen(["wine", str(HELPERS / "hot_key_holder.exe")], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    said = []
    threading.Thread(target=lambda: said.extend(line.strip() for line in holder.stdout), daemon=True).start()
    try:
        wait_until(lambda: said, 30, "the other program")
        assert said[0] == "held", said
        time.sleep(1.0)  # its start-up over before Tippomat is driven
        start_fast_cycle(app, receiver)
        assert tooltip() == TAKEN_TIP, "the tooltip does not say that another program holds F6"
        hover_start_button(app)
        print("    screenshot:", screenshot("held-elsewhere-running"))
        receiver.focus()
        xdo("key", "F6")
        wait_until(lambda: "f6" in said, 3, "F6 at the other program")
        mark = receiver.mark()
        time.sleep(0.8)
        assert app.text("Command2") == "Stopp"
        assert len(receiver.chars(mark)) >= 2, "the cycle stopped"
        app.click("Command2")
        assert app.text("Command2") == "Start"
    finally:
        holder.kill()
        holder.wait()


def test_shortcuts_choose_no_key_altgr_digits_do(app, receiver):
    """Alt+letter is a system key and Ctrl+letter a control character:
    neither is chosen. On the Lithuanian layout AltGr types the digits."""
    app.click("Command1")
    wait_until(lambda: app.text("Label1") == "Press an Ascii-Key", 5, "the key capture")
    for combination in ["alt+q", "ctrl+q", "alt+1", "ctrl+1"]:
        app.key(combination)
        assert app.text("Label1") == "Press an Ascii-Key", (combination, app.text("Label1"))
    app.key("q")
    assert app.text("Label1") == "'Q'" and app.text("Command2") == "Start"
    app.stop()
    run("setxkbmap", "lt")
    lithuanian = None
    try:
        lithuanian = App()
        lithuanian.click("Command1")
        wait_until(lambda: lithuanian.text("Label1") == "Press an Ascii-Key", 5, "the key capture")
        xdo("keydown", "ISO_Level3_Shift", "key", "aogonek", "keyup", "ISO_Level3_Shift")
        time.sleep(0.2)
        assert lithuanian.text("Label1") == "'1'", lithuanian.text("Label1")
    finally:
        if lithuanian is not None:
            lithuanian.stop()
        run("setxkbmap", "us")


# What screen readers get through MSAA (and UI Automation, which reads these
# controls through their MSAA objects).
ROLE_STATICTEXT, ROLE_TEXT, ROLE_PUSHBUTTON = 0x29, 0x2A, 0x2B
STATE_UNAVAILABLE, STATE_FOCUSED = 0x1, 0x4
FIRST_BOUND = "Erste Grenze der Wartezeit in Sekunden"
SECOND_BOUND = "Zweite Grenze der Wartezeit in Sekunden"


def msaa_objects():
    """{control: {"process": fields, "inside": fields}}: each control's MSAA
    object as the inspector's process gets it and as Tippomat's own thread
    hands it out; under "children", the names of the window's children in the
    order its MSAA object gives them."""
    objects = {}
    for line in inspector("msaa").splitlines():
        if line.startswith("msaa-children "):
            objects["children"] = line.rstrip("\r")[len("msaa-children "):].split("|")[:-1]
        parts = line.rstrip("\r").split(" ", 3)
        if len(parts) == 4 and parts[0] == "msaa":
            fields = dict(f.split("=", 1) for f in parts[3].split("\t") if "=" in f)
            objects.setdefault(parts[1], {})[parts[2]] = fields
    return objects


class Events(Helper):
    """inspect_window events: the name and focus changes a screen reader is
    told of, as WinEvents out of Tippomat's process."""

    def __init__(self, seconds):
        self.lines = []
        super().__init__("the event watch", "inspect_window.exe", "events", seconds)

    def take(self, line):
        if line.startswith("event "):
            self.lines.append(line)

    def mark(self):
        return len(self.lines)

    def names(self, control, since=0):
        """The texts a name change of the control came with."""
        prefix = f"event namechange {control} object=-4 text="
        return [line[len(prefix):] for line in self.lines[since:] if line.startswith(prefix)]


def test_screen_readers_get_names_roles_and_the_key_label(app, receiver):
    objects = msaa_objects()
    # The window's children in the order of its sentence, not in tab order.
    assert objects.pop("children", None) == ["Alle", FIRST_BOUND, "bis", SECOND_BOUND, "Sekunden", "Taste", "none",
                                             "drücken.", "Taste neu festlegen", "Start"], objects.get("children")
    # A screen reader asks from its own process, through COM's marshalling;
    # Tippomat's own thread gets the same objects directly.
    got = {name: o["process"] for name, o in objects.items()}
    differ = {name: o for name, o in objects.items() if o["process"] != o["inside"]}
    assert not differ, differ
    expected = {
        "Label3": (ROLE_STATICTEXT, "Alle"), "Text1": (ROLE_TEXT, FIRST_BOUND),
        "Label6": (ROLE_STATICTEXT, "bis"), "Text2": (ROLE_TEXT, SECOND_BOUND),
        "Label2": (ROLE_STATICTEXT, "Sekunden"), "Label5": (ROLE_STATICTEXT, "Taste"),
        "Label1": (ROLE_STATICTEXT, "none"), "Label4": (ROLE_STATICTEXT, "drücken."),
        "Command1": (ROLE_PUSHBUTTON, "Taste neu festlegen"), "Command2": (ROLE_PUSHBUTTON, "Start"),
    }
    seen = {name: (int(f.get("role", "-1")), f.get("name")) for name, f in got.items()}
    assert seen == expected, seen
    for field in ("Text1", "Text2"):
        assert got[field]["description"].startswith("Alle … bis … Sekunden."), got[field]
    assert (got["Label1"]["labelledby"], got["Label5"]["labelfor"]) == ("Taste", "none"), (got["Label1"], got["Label5"])
    others = [n for n, f in got.items() if n not in ("Label1", "Label5") and (f["labelledby"], f["labelfor"]) != ("-", "-")]
    assert not others, others
    assert int(got["Command2"]["state"], 16) & STATE_UNAVAILABLE, got["Command2"]
    assert int(got["Command1"]["state"], 16) & STATE_FOCUSED, got["Command1"]

    # The changes, as they happen: the key label's name follows the key, the
    # start button's caption Start and Stopp.
    events = Events(60)
    try:
        app.keyboard_focus()
        app.key("space")  # Taste neu festlegen has the focus: the capture
        app.type("k")
        wait_until(lambda: "'K'" in events.names("Label1"), 5,
                   f"the key label's name change (heard: {events.lines}, label: {app.text('Label1')})")
        assert msaa_objects()["Label1"]["inside"]["name"] == "K"
        app.key("Tab", "Tab")  # Text1, then Start
        assert app.focused() == ["Command2"], app.focused()
        mark = events.mark()
        app.key("Return")
        wait_until(lambda: "Stopp" in events.names("Command2", mark), 5, "Stopp announced")
        app.key("space")
        wait_until(lambda: "Start" in events.names("Command2", mark), 5, "Start announced")
        assert events.names("Command2", mark)[-1] == "Start", events.names("Command2", mark)
        print("    events:", events.lines)
    finally:
        events.stop()


class InputWatch(Helper):
    """input_watch.exe: every key and pointer event Wine takes."""

    def __init__(self):
        self.lines = []
        super().__init__("the input watch", "input_watch.exe")

    def take(self, line):
        self.lines.append(line.strip())


def test_keyboard_alone_from_the_key_to_a_message_box(app, receiver):
    """Choose a key, set the bounds, Start, Stopp, answer two message boxes:
    keys only, no pointer event at all. The typed keys land in the second
    field, which has the focus: Wine gives the foreground to another window
    only on a click."""
    def focus_on(name):
        wait_until(lambda: app.focused() == [name], 5, f"the focus on {name}")

    def clear():
        app.key("End", *["BackSpace"] * 6)

    watch = InputWatch()
    try:
        app.keyboard_focus()
        focus_on("Command1")
        app.key("space")
        app.type("7")
        assert app.text("Label1") == "'7'"
        app.key("Tab")
        focus_on("Text1")
        clear()
        app.type("1")
        app.key("Tab", "Tab")
        focus_on("Text2")
        clear()
        app.type("1.2")
        app.key("shift+Tab")
        focus_on("Command2")
        # Enter starts; Tab then puts the focus in the second field, which
        # selects its text, and End lets the typed keys go after it.
        app.key("Return", "Tab", "End")
        assert app.text("Command2") == "Stopp"
        assert app.focused() == ["Text2"], app.focused()
        # Each 7 goes into the field; its bound stays within 1.2 to 1.3.
        wait_until(lambda: app.text("Text2").startswith("1.2777"), 10, "three keys in the second field")
        app.key("shift+Tab")
        focus_on("Command2")
        app.key("space")
        assert app.text("Command2") == "Start"
        typed = app.text("Text2")
        time.sleep(1.5)  # longer than the longest wait
        assert app.text("Text2") == typed, "typed on after Stopp"

        app.key("shift+Tab")
        focus_on("Text1")
        clear()
        app.key("Tab")
        focus_on("Command2")
        for closing in ["Return", "Escape"]:
            app.key("Return")
            boxes = wait_until(lambda: app.state()["messageboxes"], 5, "the message box")
            assert "Im Feld nach „Alle“ steht keine Zahl." in boxes[0][1], boxes
            app.key(closing)
            wait_until(lambda: not app.state()["messageboxes"], 5, f"{closing} to close the box")
            focus_on("Command2")
            assert app.text("Command2") == "Start"
        print("    screenshot:", screenshot("keyboard-alone"))
    finally:
        watch.stop()
    # Wine turns a window appearing under the resting pointer into a move
    # to where it is: no button, and the pointer never changed place.
    pointer = [line.split()[1:] for line in watch.lines if line.startswith("pointer")]
    buttons = [p for p in pointer if p[0] != "0x200"]
    places = {tuple(p[1:]) for p in pointer}
    keys = [line for line in watch.lines if line.startswith("key")]
    assert len(keys) > 20 and not buttons and len(places) <= 1, (len(keys), buttons[:5], places)


# A high-contrast scheme (system colour index: r g b), switched on as the
# display settings do.
HIGH_CONTRAST = {
    1: "0 0 0",        # COLOR_BACKGROUND
    4: "0 0 0",        # COLOR_MENU
    5: "0 0 0",        # COLOR_WINDOW
    6: "255 255 255",  # COLOR_WINDOWFRAME
    7: "255 255 255",  # COLOR_MENUTEXT
    8: "255 255 255",  # COLOR_WINDOWTEXT
    13: "26 235 255",  # COLOR_HIGHLIGHT
    14: "0 0 0",       # COLOR_HIGHLIGHTTEXT
    15: "0 0 0",       # COLOR_BTNFACE
    16: "128 128 128", # COLOR_BTNSHADOW
    17: "63 242 0",    # COLOR_GRAYTEXT
    18: "255 255 255", # COLOR_BTNTEXT
    20: "255 255 255", # COLOR_BTNHIGHLIGHT
    21: "255 255 255", # COLOR_3DDKSHADOW
    22: "192 192 192", # COLOR_3DLIGHT
    23: "255 255 255", # COLOR_INFOTEXT
    24: "0 0 0",       # COLOR_INFOBK
}
THEME_MANAGER = r"HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager"


def rgb(text):
    return tuple(int(v) for v in text.split())


def colours(path, rect):
    """How often each colour occurs in a rectangle of a screenshot."""
    left, top, width, height = rect
    raw = subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    counts = {}
    for i in range(0, len(raw) - 2, 3):
        counts[raw[i:i + 3]] = counts.get(raw[i:i + 3], 0) + 1
    return {tuple(k): v for k, v in counts.items()}


def system_colours(*args, stdin=""):
    return subprocess.run(["wine", str(HELPERS / "system_colours.exe"), *args], input=stdin, capture_output=True,
                          text=True, timeout=60, check=True).stdout


def test_high_contrast_scheme(app, receiver):
    """Tippomat started in a high-contrast scheme: every part of the window
    in the scheme's system colours, no colour of its own, every text
    readable. Windows turns visual styles off in a high-contrast scheme; here
    they are turned off with it. Wine keeps each running program's system
    colours as they were when it started, so the scheme is switched on
    before Tippomat starts (on Windows a running program is told with
    WM_SYSCOLORCHANGE)."""
    app.stop()
    query = subprocess.run(["wine", "reg", "query", THEME_MANAGER, "/v", "ThemeActive"], capture_output=True,
                           text=True).stdout
    theme_active = next((line.split()[-1] for line in query.splitlines() if "ThemeActive" in line), None)
    set_user_setting(THEME_MANAGER, "ThemeActive", "0")
    saved = system_colours("save")
    contrast = None
    try:
        scheme = "".join(f"{index} {value}\n" for index, value in HIGH_CONTRAST.items())
        assert system_colours("load", "on", stdin=scheme).strip() == "set"
        contrast = App()
        contrast.keyboard_focus()
        contrast.key("space")  # a key chosen, so that both buttons show enabled
        contrast.type("k")
        wait_until(lambda: contrast.state()["controls"]["Command2"]["enabled"], 5, "Start enabled")
        shot = screenshot("high-contrast")
        print("    screenshot:", shot)
        # The window's and each control's background in the scheme's button
        # face and window colours (both black), their texts in its text
        # colours (white).
        black, white = rgb(HIGH_CONTRAST[15]), rgb(HIGH_CONTRAST[18])
        wrong = {}
        rects = {"Form1": (0, 0, 384, 163)}
        rects.update({name: (left + 3, top + 3, width - 6, height - 6)
                      for name, (left, top, width, height) in contrast.rects.items()})
        for name, (left, top, width, height) in rects.items():
            inside = colours(shot, (contrast.left + left, contrast.top + top, width, height))
            if max(inside, key=inside.get) != black or inside.get(white, 0) < 10:
                wrong[name] = sorted(inside.items(), key=lambda kv: -kv[1])[:4]
        assert not wrong, f"not in the scheme's colours (the most frequent colours): {wrong}"
    finally:
        if contrast is not None:
            contrast.stop()
        system_colours("load", "off", stdin=saved)
        if theme_active is None:
            subprocess.run(["wine", "reg", "delete", THEME_MANAGER, "/v", "ThemeActive", "/f"], capture_output=True)
        else:
            set_user_setting(THEME_MANAGER, "ThemeActive", theme_active)


TESTS = [f for name, f in sorted(globals().items()) if name.startswith("test_")]


def main():
    selected = sys.argv[2:]
    unknown = set(selected) - {test.__name__ for test in TESTS}
    if unknown:
        print(f"unknown test(s): {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    # Programs left by a test that was stopped (a timeout) would stand in
    # for this run's windows: end every program of the prefix first.
    if run("xdotool", "search", "--onlyvisible", "--name", "^(Tippomat|Receiver)$", check=False).strip():
        run("wineserver", "-k", check=False)
        # The server it starts lives on: it must not hold our pipes open.
        subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    receiver = Receiver()
    passed = failed = 0
    try:
        for test in TESTS:
            if selected and test.__name__ not in selected:
                continue
            app = App()
            started = time.monotonic()
            try:
                test(app, receiver)
                passed += 1
                print(f"PASS {test.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as error:  # report and go on with the next test
                failed += 1
                shot = screenshot(f"failed-{test.__name__}")
                print(f"FAIL {test.__name__}: {type(error).__name__}: {error}\n    screenshot: {shot}",
                      flush=True)
                if error.__context__ is not None:  # what failed before the clean-up did
                    print(f"    while handling: {type(error.__context__).__name__}: {error.__context__}",
                          flush=True)
            finally:
                app.stop()
                time.sleep(0.3)
    finally:
        receiver.stop()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())

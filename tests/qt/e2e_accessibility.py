#!/usr/bin/python3
"""The window as a screen reader gets it through AT-SPI, and a whole run
done with the keyboard alone.

Run by e2e_accessibility.sh, which starts the private session bus with the
accessibility bus, the X server, the receiving window, the input watch and
Tippomat. Reads every control's role, name, description, states and
relations, walks the window in reading order, then chooses a key, sets the
bounds, starts, stops and answers two message boxes with keys only, while it
listens to what a screen reader would hear: the focus moving, the key
label's and the start button's names changing, the message box as an alert.

Usage: e2e_accessibility.py APP_PID APP_WID KEYS_FILE RECEIVER_WID INPUT_WATCH_FILE OUT_DIR
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP_PID = int(sys.argv[1])
APP_WID = sys.argv[2]
KEYS = sys.argv[3]
RECEIVER_WID = sys.argv[4]
INPUT_WATCH = sys.argv[5]
OUT = sys.argv[6]

FIRST_BOUND = "Erste Grenze der Wartezeit in Sekunden"
SECOND_BOUND = "Zweite Grenze der Wartezeit in Sekunden"
SENTENCE = "Alle … bis … Sekunden."

failures = 0


def check(good, what):
    global failures
    print(("ok: " if good else "FAIL: ") + what, flush=True)
    if not good:
        failures += 1


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(predicate, timeout, what):
    """Lets AT-SPI events in while it waits; None when it never came."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            print(f"timed out waiting for {what}", flush=True)
            return None
        time.sleep(0.02)


def states(obj):
    return {Atspi.StateType(s).value_nick for s in obj.get_state_set().get_states()}


def relations(obj):
    found = []
    for relation in obj.get_relation_set():
        for i in range(relation.get_n_targets()):
            target = relation.get_target(i)
            found.append((relation.get_relation_type().value_nick, target.get_role_name(), target.get_name()))
    return found


def text_of(obj):
    text = obj.get_text_iface()
    return text.get_text(0, text.get_character_count()) if text else None


def children(obj):
    return [obj.get_child_at_index(i) for i in range(obj.get_child_count())]


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", "--", text], check=True)


def focus_x_window(wid):
    """The X input focus moved to a window, as a window manager does on
    Alt+Tab: no pointer involved."""
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)


def typed_keys():
    with open(KEYS, encoding="utf-8", errors="replace") as record:
        return [line.split()[7] for line in record if line.startswith("key ") and line.split()[7] != "-"]


def find_application():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_process_id() == APP_PID:
            return app
    return None


# What a screen reader hears, as AT-SPI events.
heard = []


def on_event(event):
    source = event.source
    try:
        role, name = source.get_role_name(), source.get_name()
    except GLib.Error:
        role, name = "?", "?"
    heard.append((event.type, role, name, event.detail1, event.any_data if isinstance(event.any_data, str) else None))


listener = Atspi.EventListener.new(on_event)
for event_type in ["object:property-change:accessible-name", "object:state-changed:focused",
                   "object:state-changed:showing", "window:create", "window:activate"]:
    listener.register(event_type)


def heard_since(mark, event_type, role=None, name=None):
    return [e for e in heard[mark:] if e[0] == event_type and (role is None or e[1] == role)
            and (name is None or e[2] == name)]


def focused_name(frame):
    return next((c.get_name() for c in children(frame) if "focused" in states(c)), None)


# --- The window as a screen reader finds it ---------------------------------

app = wait_until(find_application, 20, "Tippomat on the accessibility bus")
if app is None:
    check(False, "Tippomat is on the accessibility bus")
    sys.exit(1)
frame = wait_until(lambda: next((w for w in children(app) if w.get_name() == "Tippomat"), None), 10,
                   "the window")
check(frame is not None and frame.get_role_name() == "frame",
      f"the window is a frame named Tippomat ({frame.get_role_name() if frame else None})")
if frame is None:
    sys.exit(1)
check({"active", "showing", "visible"} <= states(frame), f"the frame is active and showing: {sorted(states(frame))}")

controls = children(frame)
read = [(c.get_role_name(), c.get_name()) for c in controls]
expected = [("label", "Alle"), ("text", FIRST_BOUND), ("label", "bis"), ("text", SECOND_BOUND),
            ("label", "Sekunden"), ("label", "Taste"), ("label", "none"), ("label", "drücken."),
            ("push button", "Taste neu festlegen"), ("push button", "Start")]
check(read == expected, f"reading order, roles and names: {read}")
if read != expected:
    sys.exit(1)
(alle, text1, bis, text2, sekunden, taste, label1, druecken, command1, command2) = controls
check([c.get_index_in_parent() for c in controls] == list(range(10)), "each control knows its place in the order")
check(all(c.get_parent() == frame for c in controls), "each control's parent is the frame")

for field, value in [(text1, "1"), (text2, "2")]:
    check(field.get_description().startswith(SENTENCE) and "Grenze" in field.get_description(),
          f"{field.get_name()}: description {field.get_description()!r}")
    check({"editable", "focusable", "enabled", "sensitive"} <= states(field),
          f"{field.get_name()}: states {sorted(states(field))}")
    check(text_of(field) == value, f"{field.get_name()}: text {text_of(field)!r}")
for label in [alle, bis, sekunden, taste, label1, druecken]:
    check("focusable" not in states(label) and label.get_description() == "",
          f"label {label.get_name()!r}: not focusable, no description")
check(relations(label1) == [("labelled-by", "label", "Taste")], f"the key label: relations {relations(label1)}")
check(relations(taste) == [("label-for", "label", "none")], f"Taste: relations {relations(taste)}")
check({"focusable", "focused", "enabled"} <= states(command1), f"Taste neu festlegen: {sorted(states(command1))}")
check("enabled" not in states(command2) and "sensitive" not in states(command2),
      f"Start: disabled until a key is chosen: {sorted(states(command2))}")
# Qt adds controller-for the window to controls whose signals the window
# takes; nothing else.
for other in [alle, text1, bis, text2, sekunden, druecken, command1, command2]:
    check(all(r[0] == "controller-for" for r in relations(other)), f"{other.get_name()!r}: relations {relations(other)}")

# --- Keyboard alone: choose a key, set the bounds, Start, Stopp --------------

mark = len(heard)
key("space")  # Taste neu festlegen has the focus
check(wait_until(lambda: heard_since(mark, "object:property-change:accessible-name", "label",
                                     "Press an Ascii-Key"), 5, "the prompt") is not None,
      "Space on the focused button arms the capture; the key label's new name is announced")
mark = len(heard)
type_text("k")
check(wait_until(lambda: heard_since(mark, "object:property-change:accessible-name", "label", "K"), 5,
                 "the key's name") is not None, "the chosen key is announced as the key label's new name: K")
check(relations(label1) == [("labelled-by", "label", "Taste")] and label1.get_name() == "K",
      "the key label: named K, labelled by Taste")
check(wait_until(lambda: "enabled" in states(command2), 5, "Start enabled") is not None, "Start is enabled")

# The tab order as it was: Taste neu festlegen, first bound, Start, second bound.
walk = []
for _ in range(4):
    mark = len(heard)
    key("Tab")
    walk.append(wait_until(lambda: next((e[2] for e in heard_since(mark, "object:state-changed:focused")
                                        if e[3] == 1), None), 5, "the focus to move"))
check(walk == [FIRST_BOUND, "Start", SECOND_BOUND, "Taste neu festlegen"],
      f"Tab moves the focus in the tab order, announced by name: {walk}")

key("Tab")  # the first bound
wait_until(lambda: focused_name(frame) == FIRST_BOUND, 5, "the first bound focused")
key("ctrl+a")
type_text("0.2")
key("Tab", "Tab")  # past Start to the second bound
wait_until(lambda: focused_name(frame) == SECOND_BOUND, 5, "the second bound focused")
key("ctrl+a")
type_text("0.3")
check((text_of(text1), text_of(text2)) == ("0.2", "0.3"), f"bounds typed: {text_of(text1)}, {text_of(text2)}")
key("shift+Tab")
check(wait_until(lambda: focused_name(frame) == "Start", 5, "Start focused") is not None, "Shift+Tab back to Start")

mark = len(heard)
kept = len(typed_keys())
key("Return")
check(wait_until(lambda: heard_since(mark, "object:property-change:accessible-name", "push button", "Stopp"), 5,
                 "Stopp announced") is not None, "Enter on Start runs the cycle; the name change to Stopp is announced")
check(command2.get_name() == "Stopp" and "focused" in states(command2), "the focused button is named Stopp")
focus_x_window(RECEIVER_WID)
check(wait_until(lambda: len(typed_keys()) >= kept + 3, 10, "keys in the other window") is not None,
      "the key arrives in the window that has the focus")
check(set(typed_keys()[kept:]) == {"k"}, f"only k arrives: {set(typed_keys()[kept:])}")
focus_x_window(APP_WID)
check(wait_until(lambda: focused_name(frame) == "Stopp", 5, "Stopp focused again") is not None,
      "back in Tippomat, the focus is on Stopp again")
mark = len(heard)
key("space")
check(wait_until(lambda: heard_since(mark, "object:property-change:accessible-name", "push button", "Start"), 5,
                 "Start announced") is not None, "Space on Stopp stops; the name change to Start is announced")
stopped = len(typed_keys())
time.sleep(0.8)  # more than twice the longest wait
check(len(typed_keys()) == stopped, "nothing is typed after Stopp")

# --- Message boxes: an alert with its text, Enter and Escape close it --------

key("shift+Tab")  # the first bound
wait_until(lambda: focused_name(frame) == FIRST_BOUND, 5, "the first bound focused")
key("ctrl+a", "BackSpace")
key("Tab")
wait_until(lambda: focused_name(frame) == "Start", 5, "Start focused")
for closing_key in ["Return", "Escape"]:
    mark = len(heard)
    key("Return")
    alert = wait_until(lambda: next((w for w in children(app) if w.get_role_name() == "alert"), None), 5,
                       "the message box")
    check(alert is not None, f"a message box comes as an alert (closed with {closing_key})")
    if alert is None:
        continue
    said = [alert.get_name(), alert.get_description()] + [c.get_name() for c in children(alert)]
    check(any("Im Feld nach „Alle“ steht keine Zahl." in s for s in said if s),
          f"the alert carries its text: {said}")
    check(heard_since(mark, "window:create", "alert") or heard_since(mark, "window:activate", "alert")
          or heard_since(mark, "object:state-changed:showing", "alert"),
          f"the alert is announced as it appears: {heard[mark:]}")
    subprocess.run(["import", "-window", "root", f"{OUT}/message-box-{closing_key}.png"], check=False)
    key(closing_key)
    check(wait_until(lambda: not any(w.get_role_name() == "alert" for w in children(app)), 5,
                     "the box to close") is not None, f"{closing_key} closes the message box")
    check(wait_until(lambda: focused_name(frame) == "Start" and "active" in states(frame), 5,
                     "the focus back on Start") is not None,
          f"after {closing_key} the focus is back on Start: {focused_name(frame)}")
    check(command2.get_name() == "Start", "the cycle did not start")

# --- No pointer at all --------------------------------------------------------

with open(INPUT_WATCH, encoding="utf-8") as watch:
    events = [line.split()[0] for line in watch if line.strip() and line.split()[0] != "ready"]
pointer = [e for e in events if e in ("button_press", "button_release", "motion")]
check(events.count("key_press") > 20 and not pointer,
      f"keys only: {events.count('key_press')} key presses, {len(pointer)} pointer events")

print(f"{failures} check(s) failed" if failures else "all checks passed", flush=True)
sys.exit(1 if failures else 0)

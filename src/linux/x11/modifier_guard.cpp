#include "linux/x11/modifier_guard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "linux/x11/keymap_lookup.h"
#include "linux/x11/lock_replay.h"

namespace tippomat::x11 {
namespace {

using KeyBits = std::array<std::uint8_t, 32>;

enum : std::uint8_t { kNoAction = 0, kPressed = 1, kLetGo = 2 };

bool isDown(const KeyBits& bits, unsigned key) {
    return ((bits.at(key / 8U) >> (key % 8U)) & 1U) != 0;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }  // xcb's replies come from malloc
};

// The answer to a look at the keys that are down; all up when none came.
KeyBits keysDown(Display* display, unsigned int sequence) {
    KeyBits bits{};
    const std::unique_ptr<xcb_query_keymap_reply_t, FreeReply> reply(xcb_query_keymap_reply(
        XGetXCBConnection(display), xcb_query_keymap_cookie_t{sequence}, nullptr));
    if (reply) {
        std::memcpy(bits.data(), reply->keys, bits.size());
    }
    return bits;
}

// Raw key events from every master device to the root window, or none.
void selectRawKeys(Display* display, const KeySources& sources, bool on) {
    if (sources.xiOpcode < 0) {
        return;
    }
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    if (on) {
        XISetMask(bits.data(), XI_RawKeyPress);
        XISetMask(bits.data(), XI_RawKeyRelease);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
}

bool isRawKey(const XEvent& event, int xiOpcode) {
    return xiOpcode >= 0 && event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
           (event.xcookie.evtype == XI_RawKeyPress || event.xcookie.evtype == XI_RawKeyRelease);
}

Bool rawKeyPredicate(Display*, XEvent* event, XPointer xiOpcode) {
    return isRawKey(*event, *reinterpret_cast<const int*>(xiOpcode)) ? True : False;
}

// The modifier keys that the start let up: down at the first look, up at
// the second (after the guard's own keys: one of them that the user held
// too counts as let up, whatever the look says).
std::vector<Keycode> liftedKeys(const std::vector<Keycode>& modifierKeys,
                                const std::vector<Keycode>& own, const KeyBits& before,
                                const KeyBits& after) {
    std::vector<Keycode> lifted;
    for (const Keycode key : modifierKeys) {
        const bool ours = std::find(own.begin(), own.end(), key) != own.end();
        if (isDown(before, key) && (ours || !isDown(after, key))) {
            lifted.push_back(key);
        }
    }
    return lifted;
}

// The serial Xlib gave the request just made.
unsigned long lastRequest(Display* display) { return NextRequest(display) - 1; }

}  // namespace

void KeyboardState::take(const XkbStateNotifyEvent& change) {
    if (change.keycode != 0) {
        if (change.event_type == KeyPress) {
            lockedAtPress.at(change.keycode) = static_cast<std::int16_t>(lockedMods);
        } else if (change.event_type == KeyRelease) {
            lockedAtPress.at(change.keycode) = -1;
        }
    }
    baseMods = static_cast<unsigned>(change.base_mods);
    latchedMods = static_cast<unsigned>(change.latched_mods);
    lockedMods = static_cast<unsigned>(change.locked_mods);
    group = change.group;
}

KeySources KeySources::query(Display* display) {
    KeySources sources;
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) {
        return sources;
    }
    // 2.2: from 2.1 on, raw events reach every client that asks, also while
    // another client grabs the keyboard (2.0 gave them to the grabber only).
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success) {
        return sources;
    }
    sources.xiOpcode = opcode;
    // The XTest keyboard is the slave of the master keyboard that this
    // client's XTest keys go to, named "... XTEST keyboard" by the server.
    int pointer = 0;
    int count = 0;
    int master = -1;
    if (XIGetClientPointer(display, None, &pointer) != 0) {
        if (XIDeviceInfo* info = XIQueryDevice(display, pointer, &count)) {
            master = count > 0 ? info[0].attachment : -1;
            XIFreeDeviceInfo(info);
        }
    }
    if (XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i) {
            if (info[i].use == XISlaveKeyboard && info[i].attachment == master &&
                std::strstr(info[i].name, "XTEST") != nullptr) {
                sources.xtestKeyboard = info[i].deviceid;
            }
        }
        XIFreeDeviceInfo(info);
    }
    return sources;
}

ModifierGuard::ModifierGuard(Display* display, const KeySources& sources, const Keymap& keymap,
                             const KeyboardState& state, unsigned typeMods,
                             std::vector<Keycode> keys)
    : display_(display),
      sources_(sources),
      keys_(std::move(keys)),
      unlocked_(state.lockedMods & (kLockMask | typeMods) & kRealModifiers),
      unlatched_(state.latchedMods & kRealModifiers),
      lockedAtPress_(state.lockedAtPress),
      lockedAtStart_(state.lockedMods) {
    for (int key = keymap.minKeycode; key <= keymap.maxKeycode; ++key) {
        const unsigned modmap = keymap.keys.at(static_cast<std::size_t>(key)).modmap;
        if (modmap != 0) {
            modifierKeys_.push_back(static_cast<Keycode>(key));
            if (isLockKey(keymap.keys.at(static_cast<std::size_t>(key)))) {
                locks_.at(static_cast<std::size_t>(key)) = static_cast<std::uint8_t>(modmap);
            }
        }
    }

    // Everything before the keys delays them: the server sends a key to its
    // window as soon as it has taken the request, but takes the requests in
    // order. So only what must come first comes first: the look at the keys
    // that are down, the releases, the locks and latches.
    XGrabServer(display_);
    grab_ = lastRequest(display_);
    xcb_connection_t* xcb = XGetXCBConnection(display_);
    downBefore_ = xcb_query_keymap(xcb).sequence;
    for (const Keycode key : modifierKeys_) {
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
    }
    if (unlocked_ != 0) {
        XkbLockModifiers(display_, XkbUseCoreKbd, unlocked_, 0);
    }
    if (unlatched_ != 0) {
        XkbLatchModifiers(display_, XkbUseCoreKbd, unlatched_, 0);
    }
    for (const Keycode key : keys_) {
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
    }
    // Still in the grab, so no other client's key comes before them: the
    // second look, and the user's key actions from here on (selected after
    // the guard's own keys, whose raw events would cost the server time
    // before the key; a physical key let go in these microseconds goes
    // unseen, on the servers that let XTest lift one at all).
    downAfter_ = xcb_query_keymap(xcb).sequence;
    selectRawKeys(display_, sources_, true);
    XUngrabServer(display_);
    ungrab_ = lastRequest(display_);
    XFlush(display_);
}

ModifierGuard::~ModifierGuard() { end(); }

void ModifierGuard::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    // The start's two looks, answered by now.
    const KeyBits before = keysDown(display_, downBefore_);
    const KeyBits after = keysDown(display_, downAfter_);
    const std::vector<Keycode> letUp = liftedKeys(modifierKeys_, keys_, before, after);
    // A lock key held at the start was let up by it, or is let go during
    // the hold: its release unlocks what it found at its press.
    const bool lockKeyHeld =
        std::any_of(modifierKeys_.begin(), modifierKeys_.end(),
                    [&](Keycode key) { return locks_.at(key) != 0 && isDown(before, key); });
    const bool restores = unlocked_ != 0 || unlatched_ != 0 || lockKeyHeld;
    const bool grabbed = !letUp.empty() || restores;
    KeyBits down{};
    unsigned lockedNow = 0;
    if (grabbed) {
        // Every action of the user's up to the grab is read before deciding;
        // none can come between the decision and what it puts back.
        XGrabServer(display_);
        if (restores) {
            XkbStateRec now{};
            XkbGetState(display_, XkbUseCoreKbd, &now);
            lockedNow = now.locked_mods;
        }
        if (!letUp.empty()) {
            std::array<char, 32> now{};
            XQueryKeymap(display_, now.data());
            std::memcpy(down.data(), now.data(), down.size());
        }
        XEvent event;
        while (XCheckIfEvent(display_, &event, rawKeyPredicate,
                             reinterpret_cast<XPointer>(&sources_.xiOpcode)) != False) {
            note(event);
        }
    }
    for (auto key = keys_.rbegin(); key != keys_.rend(); ++key) {
        XTestFakeKeyEvent(display_, *key, False, CurrentTime);
    }

    // The user's lock keys since the start, replayed: those held then, and
    // what the user did with them. `involved`: the locks they and the
    // guard's unlocking touch.
    LockReplay replay(lockedAtStart_, unlocked_);
    unsigned involved = unlocked_;
    if (restores) {
        for (const Keycode key : modifierKeys_) {
            if (locks_.at(key) != 0 && isDown(before, key)) {
                // A press the server has not reported yet found the locks
                // as last reported.
                const std::int16_t found = lockedAtPress_.at(key);
                const bool liftedByStart =
                    std::find(letUp.begin(), letUp.end(), key) != letUp.end();
                replay.heldAtStart(key, locks_.at(key),
                                   found >= 0 ? static_cast<unsigned>(found) : lockedAtStart_,
                                   liftedByStart);
                involved |= locks_.at(key);
            }
        }
        for (const auto& [key, press] : lockKeyActions_) {
            replay.user(key, locks_.at(key), press);
            involved |= locks_.at(key);
        }
    }

    for (const Keycode key : letUp) {
        // Without raw events the user's release cannot be seen: the key
        // stays up rather than risk being left held.
        const bool userHolds = sources_.xiOpcode >= 0 ? userAction_.at(key) != kLetGo : false;
        const bool ours = std::find(keys_.begin(), keys_.end(), key) != keys_.end();
        if (userHolds && (ours || !isDown(down, key))) {
            if (locks_.at(key) != 0) {
                // It finds what it found at the user's press, and its
                // release unlocks that.
                XkbLockModifiers(display_, XkbUseCoreKbd, locks_.at(key),
                                 replay.beforePressingAgain(key));
            }
            XTestFakeKeyEvent(display_, key, True, CurrentTime);
            restoredAt_ = lastRequest(display_);
        }
    }
    // A latch was for the user's next key: one pressed meanwhile had it.
    if (unlatched_ != 0 && !userPressed_) {
        XkbLatchModifiers(display_, XkbUseCoreKbd, unlatched_, unlatched_);
        restoredAt_ = lastRequest(display_);
    }
    // A lock that another client changed meanwhile (the replay does not
    // tell how the server has it) stays as that client left it.
    const unsigned changedElsewhere = (lockedNow ^ replay.serverNow()) & involved;
    if (const unsigned affect = restores ? involved & ~changedElsewhere : 0; affect != 0) {
        XkbLockModifiers(display_, XkbUseCoreKbd, affect, replay.toSet() & affect);
        restoredAt_ = lastRequest(display_);
    }
    if (grabbed) {
        XUngrabServer(display_);
    }
    selectRawKeys(display_, sources_, false);
    XFlush(display_);
}

bool ModifierGuard::take(XEvent& event) {
    if (!isRawKey(event, sources_.xiOpcode)) {
        return false;
    }
    note(event);
    return true;
}

void ModifierGuard::note(XEvent& event) {
    if (XGetEventData(display_, &event.xcookie) == False) {
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    const unsigned long serial = event.xcookie.serial;
    // Generated after the first look (serials past the grab's), and not
    // one of the guard's own: those come from the XTest keyboard while the
    // grab kept every other client out.
    const bool afterFirstLook = serial > grab_;
    const bool fromXtest = sources_.xtestKeyboard < 0 || raw->sourceid == sources_.xtestKeyboard;
    const bool own = fromXtest && serial > grab_ && serial < ungrab_;
    if (afterFirstLook && !own && raw->detail >= 0 && raw->detail < 256) {
        const auto key = static_cast<Keycode>(raw->detail);
        const bool press = raw->evtype == XI_RawKeyPress;
        userAction_.at(key) = press ? kPressed : kLetGo;
        userPressed_ = userPressed_ || press;
        if (locks_.at(key) != 0) {
            lockKeyActions_.emplace_back(key, press);
        }
    }
    XFreeEventData(display_, &event.xcookie);
}

}  // namespace tippomat::x11

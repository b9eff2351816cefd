#include "linux/x11/xtest_key_injector.h"

// Qt before X11: the X headers define macros (KeyPress, None, Bool, ...) that
// clash with Qt's names.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "keys/code_points.h"
#include "keys/keysym.h"
#include "linux/key_guard/key_guard_link.h"
#include "linux/x11/keymap_lookup.h"
#include "linux/x11/modifier_guard.h"
#include "linux/x11/repeat_delay.h"
#include "linux/x11/spare_keycodes.h"
#include "linux/x11/xkb_keymap_reader.h"
#include "schedule/key_hold.h"
#include "window/texts.h"

namespace tippomat::x11 {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// What went wrong when connecting, for the message.
enum class Missing { Display, Xtest, Xkb, Keymap };

std::u16string widen(std::string_view text) {
    return {text.begin(), text.end()};  // display names are ASCII
}

std::u16string problemText(Missing missing, std::string_view displayName) {
    const std::u16string name = widen(displayName);
    switch (missing) {
        case Missing::Display:
            return texts::x11DisplayUnreachable(name);
        case Missing::Xtest:
            return texts::x11NoXtest(name);
        case Missing::Xkb:
            return texts::x11NoXkb(name);
        case Missing::Keymap:
            break;
    }
    return texts::x11NoKeymap(name);
}

// A character that the layout has no key for, while no keycode is free to
// carry it for a moment.
std::u16string noKeyText(char32_t cp) {
    return texts::x11NoKeyFor(cp < 0x10000 ? std::u16string(1, static_cast<char16_t>(cp)) : u"?");
}

// The key guard's X11 side, on this connection's display.
void startGuard(keyguard::KeyGuardLink& guard, Display* display) {
    static_cast<void>(guard.start({keyguard::kX11Side, XDisplayString(display)}));
}

}  // namespace

struct XTestKeyInjector::Connection {
    std::unique_ptr<Display, DisplayCloser> display;
    int xkbEventBase = 0;
    std::optional<Keymap> keymap;
    bool keymapStale = true;
    KeyboardState keyboard;
    KeySources sources;
    // Lets the keys up and the spare keycodes go when this process cannot.
    keyguard::KeyGuardLink guard;
    SpareKeycodes spares;
    QTimer restoreTimer;
    std::unique_ptr<QSocketNotifier> notifier;
    // The key that is down and what it needs around it, until release();
    // the last member, so it goes up before anything else goes.
    std::unique_ptr<ModifierGuard> held;
    // The last request of the last release that put the user's modifiers
    // back (0: none).
    unsigned long restoredSerial = 0;

    explicit Connection(Display* opened) : display(opened), spares(opened, &guard) {}
    ~Connection() { releaseHeld(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Checks the extensions, subscribes to the notifications and reads the
    // keymap and the modifier state.
    std::optional<Missing> start() {
        Display* d = display.get();
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor)) {
            return Missing::Xtest;
        }
        int opcode = 0;
        major = XkbMajorVersion;
        minor = XkbMinorVersion;
        if (!XkbQueryExtension(d, &opcode, &xkbEventBase, &errorBase, &major, &minor)) {
            return Missing::Xkb;
        }
        // Told of every new keymap (setxkbmap, a layout switch), of every
        // change to the mapping of single keys, and of every change of the
        // modifiers and the group, so that nothing needs asking when a key
        // goes out: a round trip to the server there would add its
        // scheduling delay to the wait. Each part of the modifiers: a Caps
        // Lock press on a locked Caps Lock changes the base part alone.
        const unsigned interest = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask;
        XkbSelectEvents(d, XkbUseCoreKbd, interest, interest);
        const unsigned stateDetails = XkbModifierStateMask | XkbModifierBaseMask |
                                      XkbModifierLatchMask | XkbModifierLockMask |
                                      XkbGroupStateMask;
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, stateDetails, stateDetails);
        XkbStateRec state{};
        XkbGetState(d, XkbUseCoreKbd, &state);
        keyboard = {state.base_mods, state.latched_mods, state.locked_mods, state.group};
        if (!reloadKeymap()) {
            return Missing::Keymap;
        }
        sources = KeySources::query(d);
        notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated,
                         [this] { takeNotifications(); });
        restoreTimer.setSingleShot(true);
        restoreTimer.setInterval(keyguard::kSpareHoldMs);
        QObject::connect(&restoreTimer, &QTimer::timeout, [this] { restoreSpares(); });
        return std::nullopt;
    }

    bool reloadKeymap() {
        keymap = readXkbKeymap(display.get());
        keymapStale = !keymap;
        return keymap.has_value();
    }

    // Reads the notifications that arrived on this connection: any keymap or
    // mapping change makes the keymap stale; state changes are noted.
    void takeNotifications() {
        Display* d = display.get();
        while (XPending(d) > 0) {
            XkbEvent event;
            XNextEvent(d, &event.core);
            if (held && held->take(event.core)) {
                continue;
            }
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.core.xmapping);
                keymapStale = true;
            } else if (event.type == xkbEventBase) {
                if (event.any.xkb_type == XkbStateNotify) {
                    keyboard.take(event.state);
                } else {
                    keymapStale = true;
                }
            }
        }
    }

    void restoreSpares() {
        if (held && spares.lent(held->keys().back())) {
            return;  // lent for as long as its key is down; the release starts the timer again
        }
        if (spares.restore()) {
            keymapStale = true;
            takeNotifications();  // what the round trip read, the notifier will not see
        }
    }

    // The level's shift keys, then the key.
    std::vector<Keycode> strokeKeys(const Stroke& stroke) const {
        std::vector<Keycode> keys;
        for (unsigned bit = 1; bit <= kRealModifiers; bit <<= 1U) {
            if ((stroke.mods & bit) != 0) {
                keys.push_back(levelShiftKey(*keymap, bit).value());
            }
        }
        keys.push_back(stroke.key);
        return keys;
    }

    // Puts the character's key down, and lets it up again unless `hold`;
    // the message for the user when it cannot.
    std::u16string press(char32_t cp, bool hold) {
        releaseHeld();
        // Whatever the server reported up to now: a layout switched before
        // this key is seen here. Right after a release that put Caps Lock or
        // a latch back (after a stall, Form1 releases and presses at once),
        // the server's word on it may still be on its way: asked for then.
        if (restoredSerial != 0 && LastKnownRequestProcessed(display.get()) < restoredSerial) {
            XSync(display.get(), False);
        }
        restoredSerial = 0;
        takeNotifications();
        if (keymapStale && !reloadKeymap()) {
            return problemText(Missing::Keymap, XDisplayString(display.get()));
        }
        const Keysym wanted = keysymFor(cp);
        auto stroke = findStroke(*keymap, wanted, keyboard.group);
        if (!stroke) {
            if (!spares.map(*keymap, cp)) {
                return noKeyText(cp);
            }
            if (!reloadKeymap()) {
                restoreSpares();  // not left lent until the next key
                return problemText(Missing::Keymap, XDisplayString(display.get()));
            }
            stroke = findStroke(*keymap, wanted, keyboard.group);
            if (!stroke) {
                restoreSpares();
                return noKeyText(cp);
            }
        }
        std::vector<Keycode> keys = strokeKeys(*stroke);
        std::array<keyguard::Key, 14> told{};
        const std::size_t count = std::min(keys.size(), told.size());
        std::copy_n(keys.begin(), count, told.begin());
        guard.pressed(std::span(told).first(count), kKeyHoldMs);
        held = std::make_unique<ModifierGuard>(display.get(), sources, *keymap, keyboard,
                                               stroke->typeMods, std::move(keys));
        if (!hold) {
            releaseHeld();
        }
        return {};
    }

    // The key that is down goes up, and what it needed around it is undone.
    void releaseHeld() {
        if (!held) {
            return;
        }
        const bool onSpare = spares.lent(held->keys().back());
        held->end();
        guard.released();
        restoredSerial = held->restoredAt();
        held.reset();
        takeNotifications();  // what the end's round trip read, the notifier will not see
        if (onSpare) {
            // Given back a while after the key went up, not at once.
            restoreTimer.start();
        }
    }
};

XTestKeyInjector::XTestKeyInjector(std::string displayName)
    : displayName_(std::move(displayName)) {}

XTestKeyInjector::~XTestKeyInjector() = default;

KeyInjector::Opening XTestKeyInjector::open() {
    if (connection_) {
        startGuard(connection_->guard, connection_->display.get());  // if it has gone
        return Opening::ready();
    }
    const char* name = displayName_.empty() ? nullptr : displayName_.c_str();
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return Opening::failed(problemText(Missing::Display, XDisplayName(name)));
    }
    auto connection = std::make_unique<Connection>(display);
    if (const auto missing = connection->start()) {
        return Opening::failed(problemText(*missing, XDisplayString(display)));
    }
    startGuard(connection->guard, display);
    connection_ = std::move(connection);
    return Opening::ready();
}

std::u16string XTestKeyInjector::press(std::u16string_view text) {
    if (Opening opening = open(); opening.state != Opening::State::Ready) {
        return opening.problem;
    }
    // Every character of the text but the last goes down and up; the last
    // stays down until release().
    const std::u32string characters = codePoints(text);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const bool last = i + 1 == characters.size();
        if (std::u16string problem = connection_->press(characters[i], last); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::u16string XTestKeyInjector::release() {
    if (connection_) {
        connection_->releaseHeld();
    }
    return {};
}

std::int32_t XTestKeyInjector::repeatDelayMs() {
    return connection_ ? x11::repeatDelayMs(connection_->display.get()) : 0;
}

}  // namespace tippomat::x11

#include "runtime/qt/xtest_key_injector.h"

// Qt before X11: the X headers define macros (KeyPress, None, Bool, ...) that
// clash with Qt's names.
#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tippomat::qt {
namespace {

// How long a spare keycode keeps its temporary symbol after the last key sent
// on it. Clients look a key's symbol up when they handle the key event, some
// only after asking the server for the changed mapping; restoring too soon
// would let them read the restored (empty) key.
constexpr int kSpareHoldMilliseconds = 300;

constexpr unsigned kRealModifiers = 0xFFU;

// The keysym that stands for a Unicode code point.
KeySym keysymFor(char32_t cp) {
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) {
        return cp;  // Latin-1 keysyms are their code points
    }
    return 0x01000000UL | cp;
}

// The name of the display the application is on, also when it came from
// -display rather than $DISPLAY.
QByteArray qtDisplayName() {
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            return QByteArray(XDisplayString(display));
        }
    }
    return qgetenv("DISPLAY");
}

bool isLevelShiftKeysym(KeySym ks) {
    return ks == XK_Shift_L || ks == XK_Shift_R || ks == XK_ISO_Level3_Shift ||
           ks == XK_ISO_Level5_Shift || ks == XK_Mode_switch;
}

// A key and the modifiers to hold for the wanted level.
struct Stroke {
    KeyCode key;
    unsigned mods;      // real modifier mask of the level
    unsigned typeMods;  // every modifier the key's type looks at
};

}  // namespace

struct XTestKeyInjector::State {
    Display* display = nullptr;
    int xkbEventBase = 0;
    XkbDescPtr keymap = nullptr;
    bool keymapStale = true;
    // The keyboard's state as the server last reported it.
    unsigned baseMods = 0;
    unsigned latchedMods = 0;
    unsigned lockedMods = 0;
    int group = 0;
    std::vector<KeyCode> spares;  // spare keycodes carrying a temporary symbol
    QTimer restoreTimer;
    std::unique_ptr<QSocketNotifier> notifier;

    ~State() {
        notifier.reset();
        restoreSpares();
        if (keymap != nullptr) {
            XkbFreeKeyboard(keymap, 0, True);
        }
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    bool open(const QByteArray& name) {
        display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
        if (display == nullptr) {
            return false;
        }
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
            return false;
        }
        int opcode = 0;
        major = XkbMajorVersion;
        minor = XkbMinorVersion;
        if (!XkbQueryExtension(display, &opcode, &xkbEventBase, &errorBase, &major, &minor)) {
            return false;
        }
        // Told of every new keymap (setxkbmap, a layout switch), of every
        // change to the mapping of single keys, and of every change of the
        // modifiers and the group, so that nothing needs asking when a key
        // goes out: a round trip to the server there would add its
        // scheduling delay to the wait.
        const unsigned interest = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask;
        XkbSelectEvents(display, XkbUseCoreKbd, interest, interest);
        const unsigned stateDetails = XkbModifierStateMask | XkbGroupStateMask;
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, stateDetails, stateDetails);
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        baseMods = state.base_mods;
        latchedMods = state.latched_mods;
        lockedMods = state.locked_mods;
        group = state.group;
        notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { takeNotifications(); });
        restoreTimer.setSingleShot(true);
        restoreTimer.setInterval(kSpareHoldMilliseconds);
        QObject::connect(&restoreTimer, &QTimer::timeout, [this] { restoreSpares(); });
        return reloadKeymap();
    }

    bool reloadKeymap() {
        XkbDescPtr fresh = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
        if (fresh == nullptr) {
            return false;
        }
        if (keymap != nullptr) {
            XkbFreeKeyboard(keymap, 0, True);
        }
        keymap = fresh;
        keymapStale = false;
        return true;
    }

    // Reads the notifications that arrived on this connection: any keymap or
    // mapping change makes the keymap stale; state changes are noted.
    void takeNotifications() {
        while (XPending(display) > 0) {
            XkbEvent event;
            XNextEvent(display, &event.core);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.core.xmapping);
                keymapStale = true;
            } else if (event.type == xkbEventBase) {
                if (event.any.xkb_type == XkbStateNotify) {
                    baseMods = event.state.base_mods;
                    latchedMods = event.state.latched_mods;
                    lockedMods = event.state.locked_mods;
                    group = event.state.group;
                } else {
                    keymapStale = true;
                }
            }
        }
    }

    // The group a key actually uses when the keyboard is in `group`.
    static int keyGroup(XkbDescPtr xkb, KeyCode key, int group) {
        const int groups = XkbKeyNumGroups(xkb, key);
        if (group < groups) {
            return group;
        }
        const unsigned info = XkbKeyGroupInfo(xkb, key);
        switch (XkbOutOfRangeGroupAction(info)) {
            case XkbRedirectIntoRange: {
                const int target = XkbOutOfRangeGroupNumber(info);
                return target < groups ? target : 0;
            }
            case XkbClampIntoRange:
                return groups - 1;
            default:
                return group % groups;
        }
    }

    // A key that can hold this real modifier down for a shift level.
    std::optional<KeyCode> levelShiftKey(unsigned modifier) const {
        for (int key = keymap->min_key_code; key <= keymap->max_key_code; ++key) {
            if ((keymap->map->modmap[key] & modifier) == 0 || XkbKeyNumGroups(keymap, key) == 0) {
                continue;
            }
            if (isLevelShiftKeysym(XkbKeySymEntry(keymap, key, 0, 0))) {
                return static_cast<KeyCode>(key);
            }
        }
        return std::nullopt;
    }

    bool pressable(unsigned mods) const {
        for (unsigned bit = 1; bit <= kRealModifiers; bit <<= 1U) {
            if ((mods & bit) != 0 && (bit == LockMask || !levelShiftKey(bit))) {
                return false;
            }
        }
        return true;
    }

    // The fewest modifiers that select `level` in this key type, if any can
    // be pressed.
    std::optional<unsigned> modsForLevel(const XkbKeyTypeRec& type, int level) const {
        if (level == 0) {
            return 0U;
        }
        std::optional<unsigned> best;
        for (int i = 0; i < type.map_count; ++i) {
            const XkbKTMapEntryRec& entry = type.map[i];
            const unsigned mask = entry.mods.mask;
            if (!entry.active || entry.level != level || !pressable(mask)) {
                continue;
            }
            if (!best || std::popcount(mask) < std::popcount(*best)) {
                best = mask;
            }
        }
        return best;
    }

    std::optional<Stroke> find(KeySym wanted, int keyboardGroup) const {
        std::optional<Stroke> best;
        for (int key = keymap->min_key_code; key <= keymap->max_key_code; ++key) {
            if (XkbKeyNumGroups(keymap, key) == 0) {
                continue;
            }
            const int g = keyGroup(keymap, static_cast<KeyCode>(key), keyboardGroup);
            const XkbKeyTypeRec& type = *XkbKeyKeyType(keymap, key, g);
            const int width = XkbKeyGroupWidth(keymap, key, g);
            for (int level = 0; level < width; ++level) {
                if (XkbKeySymEntry(keymap, key, level, g) != wanted) {
                    continue;
                }
                const auto mods = modsForLevel(type, level);
                if (mods && (!best || std::popcount(*mods) < std::popcount(best->mods))) {
                    best = Stroke{static_cast<KeyCode>(key), *mods, type.mods.mask};
                }
            }
        }
        return best;
    }

    // Gives the character a key of its own: a keycode without symbols, as far
    // from the real keys as possible. Letters get both cases, so that the
    // upper case is typed with Shift like on any other key.
    std::optional<KeyCode> mapSpare(char32_t cp) {
        for (int key = keymap->max_key_code; key >= keymap->min_key_code; --key) {
            const auto code = static_cast<KeyCode>(key);
            if (XkbKeyNumGroups(keymap, key) != 0 || keymap->map->modmap[key] != 0 ||
                std::find(spares.begin(), spares.end(), code) != spares.end()) {
                continue;
            }
            std::array<KeySym, 2> symbols{keysymFor(cp), keysymFor(cp)};
            if (cp < 0x80 && cp >= U'a' && cp <= U'z') {
                symbols[1] = keysymFor(cp - U'a' + U'A');
            } else if (cp < 0x80 && cp >= U'A' && cp <= U'Z') {
                symbols[0] = keysymFor(cp - U'A' + U'a');
            }
            XChangeKeyboardMapping(display, key, 2, symbols.data(), 1);
            XSync(display, False);
            spares.push_back(code);
            return code;
        }
        return std::nullopt;
    }

    void restoreSpares() {
        if (display == nullptr || spares.empty()) {
            return;
        }
        for (const KeyCode key : spares) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display, key, 1, &none, 1);
        }
        spares.clear();
        XSync(display, False);
        keymapStale = true;
        takeNotifications();  // what the round trip read, the notifier will not see
    }

    void send(char32_t cp) {
        // Whatever the server reported up to now: a layout switched before
        // this key is seen here.
        takeNotifications();
        if (keymapStale && !reloadKeymap()) {
            return;
        }
        const KeySym wanted = keysymFor(cp);
        auto stroke = find(wanted, group);
        if (!stroke) {
            if (!mapSpare(cp) || !reloadKeymap()) {
                return;
            }
            stroke = find(wanted, group);
            if (!stroke) {
                return;
            }
        }
        if (std::find(spares.begin(), spares.end(), stroke->key) != spares.end()) {
            restoreTimer.start();
        }

        // Modifier keys the user holds: up for the keystroke, down again after.
        std::vector<KeyCode> released;
        if (baseMods != 0) {
            std::array<char, 32> down{};
            XQueryKeymap(display, down.data());
            std::vector<KeyCode> held;
            for (int key = keymap->min_key_code; key <= keymap->max_key_code; ++key) {
                const bool isDown = (static_cast<unsigned char>(down[key / 8]) >> (key % 8) & 1U) != 0;
                if (isDown && keymap->map->modmap[key] != 0) {
                    held.push_back(static_cast<KeyCode>(key));
                    XTestFakeKeyEvent(display, key, False, CurrentTime);
                }
            }
            if (!held.empty()) {
                XQueryKeymap(display, down.data());
                for (const KeyCode key : held) {
                    if ((static_cast<unsigned char>(down[key / 8]) >> (key % 8) & 1U) == 0) {
                        released.push_back(key);
                    }
                }
            }
        }
        const unsigned unlock = lockedMods & (LockMask | stroke->typeMods) & kRealModifiers;
        const unsigned unlatch = latchedMods & kRealModifiers;
        if (unlock != 0) {
            XkbLockModifiers(display, XkbUseCoreKbd, unlock, 0);
        }
        if (unlatch != 0) {
            XkbLatchModifiers(display, XkbUseCoreKbd, unlatch, 0);
        }

        std::vector<KeyCode> shifts;
        for (unsigned bit = 1; bit <= kRealModifiers; bit <<= 1U) {
            if ((stroke->mods & bit) != 0) {
                shifts.push_back(*levelShiftKey(bit));
            }
        }
        for (const KeyCode key : shifts) {
            XTestFakeKeyEvent(display, key, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, stroke->key, True, CurrentTime);
        XTestFakeKeyEvent(display, stroke->key, False, CurrentTime);
        for (auto key = shifts.rbegin(); key != shifts.rend(); ++key) {
            XTestFakeKeyEvent(display, *key, False, CurrentTime);
        }

        if (unlatch != 0) {
            XkbLatchModifiers(display, XkbUseCoreKbd, unlatch, unlatch);
        }
        if (unlock != 0) {
            XkbLockModifiers(display, XkbUseCoreKbd, unlock, unlock);
        }
        for (const KeyCode key : released) {
            XTestFakeKeyEvent(display, key, True, CurrentTime);
        }
        XFlush(display);
    }
};

XTestKeyInjector::XTestKeyInjector() : state_(std::make_unique<State>()) {
    if (!state_->open(qtDisplayName())) {
        state_.reset();
    }
}

XTestKeyInjector::~XTestKeyInjector() = default;

std::u16string XTestKeyInjector::open() {
    if (state_) {
        return {};
    }
    return u"Tippomat kann auf diesem Bildschirm keine Tasten senden: Der X-Server bietet die "
           u"Erweiterungen XTEST und XKEYBOARD nicht an. Bitte Tippomat in einer Sitzung starten, "
           u"deren X-Server beide anbietet (zum Beispiel Xorg oder Xvfb).";
}

std::u16string XTestKeyInjector::type(std::u16string_view text) {
    if (!state_) {
        return open();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10U) + (text[i + 1] - 0xDC00);
            ++i;
        }
        state_->send(cp);
    }
    return {};
}

}  // namespace tippomat::qt

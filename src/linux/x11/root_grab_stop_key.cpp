#include "linux/x11/root_grab_stop_key.h"

// Qt before X11: the X headers define macros (KeyPress, None, Bool, ...) that
// clash with Qt's names.
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tippomat::x11 {
namespace {

// Catches the errors of one connection while it lives; those of every other
// Xlib connection in the process go on to the handler that was there before.
// One at a time: a trap is never made while another lives.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        trap_ = this;
        previous_ = XSetErrorHandler(&ErrorTrap::handle);
    }
    ~ErrorTrap() {
        XSetErrorHandler(previous_);
        trap_ = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to have handled every request sent so far and
    // answers whether any of them failed.
    [[nodiscard]] bool failedSoFar() {
        XSync(display_, False);
        return failed_;
    }

private:
    static int handle(Display* display, XErrorEvent* error) {
        if (trap_ == nullptr) {
            return 0;
        }
        if (display == trap_->display_) {
            trap_->failed_ = true;
            return 0;
        }
        return trap_->previous_ != nullptr ? trap_->previous_(display, error) : 0;
    }

    static inline ErrorTrap* trap_ = nullptr;
    Display* display_;
    XErrorHandler previous_ = nullptr;
    bool failed_ = false;
};

}  // namespace

struct RootGrabStopKey::State {
    Display* display = nullptr;
    Window root = 0;
    KeyCode key = 0;                  // F6's keycode while held
    std::vector<unsigned> modifiers;  // the lock combinations grabbed
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> pressed;

    ~State() {
        notifier.reset();
        if (display != nullptr) {
            ungrab();
            XCloseDisplay(display);  // would end the grabs by itself, too
        }
    }

    // Num Lock's modifier bit, from the modifier map: it differs between
    // keyboards (Mod2 on most). 0 when no modifier carries it.
    unsigned numLockMask() const {
        unsigned mask = 0;
        const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(display);
        if (map == nullptr) {
            return 0;
        }
        for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
                    mask = 1U << static_cast<unsigned>(modifier);
                }
            }
        }
        XFreeModifiermap(map);
        return mask;
    }

    bool grab() {
        key = XKeysymToKeycode(display, XK_F6);
        if (key == 0) {
            return false;
        }
        const unsigned numLock = numLockMask();
        modifiers = {0U, static_cast<unsigned>(LockMask)};
        if (numLock != 0 && numLock != LockMask) {
            modifiers.push_back(numLock);
            modifiers.push_back(numLock | LockMask);
        }
        const bool refused = [this] {
            ErrorTrap trap(display);
            for (const unsigned m : modifiers) {
                XGrabKey(display, key, m, root, False, GrabModeAsync, GrabModeAsync);
            }
            return trap.failedSoFar();
        }();
        if (refused) {
            // Another client holds F6 in some state: release what was got,
            // so that nothing half-taken stays behind.
            ungrab();
            return false;
        }
        return true;
    }

    void ungrab() {
        if (key == 0) {
            return;
        }
        ErrorTrap trap(display);
        for (const unsigned m : modifiers) {
            XUngrabKey(display, key, m, root);
        }
        (void)trap.failedSoFar();
        key = 0;
        modifiers.clear();
    }

    // The events of this connection: presses of the grabbed key. A press
    // that activated the grab keeps the keyboard here until F6 is released;
    // what else comes meanwhile (the release, repeats) is dropped.
    void takeEvents() {
        while (display != nullptr && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress && key != 0 && event.xkey.keycode == key && pressed) {
                pressed();
            }
        }
    }
};

RootGrabStopKey::RootGrabStopKey(std::string displayName, bool waylandSession)
    : displayName_(std::move(displayName)), waylandSession_(waylandSession) {}

bool RootGrabStopKey::connect() {
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str());
    if (state->display == nullptr) {
        return false;
    }
    state->root = DefaultRootWindow(state->display);
    state->pressed = [this] {
        if (onPressed) {
            onPressed();
        }
    };
    state->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(state->display), QSocketNotifier::Read);
    QObject::connect(state->notifier.get(), &QSocketNotifier::activated,
                     [raw = state.get()] { raw->takeEvents(); });
    state_ = std::move(state);
    return true;
}

RootGrabStopKey::~RootGrabStopKey() = default;

StopKey::Answer RootGrabStopKey::take() {
    if (!state_ && !connect()) {
        return Answer::notHeld(Lack::NotOffered);  // no X display to take it from
    }
    if (state_->key == 0 && !state_->grab()) {
        return Answer::notHeld(Lack::TakenElsewhere);
    }
    return Answer::held(waylandSession_ ? Reach::X11Windows : Reach::EveryWindow);
}

void RootGrabStopKey::giveBack() {
    if (state_) {
        state_->ungrab();
    }
}

}  // namespace tippomat::x11

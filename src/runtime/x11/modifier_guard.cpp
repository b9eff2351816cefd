#include "runtime/x11/modifier_guard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <array>

namespace tippomat::x11 {
namespace {

using KeyBits = std::array<char, 32>;

bool isDown(const KeyBits& bits, int key) {
    return ((static_cast<unsigned char>(bits.at(static_cast<std::size_t>(key / 8))) >> (key % 8)) & 1U) != 0;
}

}  // namespace

ModifierGuard::ModifierGuard(Display* display, const Keymap& keymap, const KeyboardState& state,
                             unsigned typeMods)
    : display_(display) {
    if (state.baseMods != 0) {
        KeyBits down{};
        XQueryKeymap(display_, down.data());
        std::vector<KeyCode> held;
        for (int key = keymap.minKeycode; key <= keymap.maxKeycode; ++key) {
            if (isDown(down, key) && keymap.keys.at(static_cast<std::size_t>(key)).modmap != 0) {
                held.push_back(static_cast<KeyCode>(key));
                XTestFakeKeyEvent(display_, static_cast<unsigned>(key), False, CurrentTime);
            }
        }
        if (!held.empty()) {
            // Only what really went up is pressed again afterwards.
            XQueryKeymap(display_, down.data());
            for (const KeyCode key : held) {
                if (!isDown(down, key)) {
                    released_.push_back(key);
                }
            }
        }
    }
    unlocked_ = state.lockedMods & (kLockMask | typeMods) & kRealModifiers;
    unlatched_ = state.latchedMods & kRealModifiers;
    if (unlocked_ != 0) {
        XkbLockModifiers(display_, XkbUseCoreKbd, unlocked_, 0);
    }
    if (unlatched_ != 0) {
        XkbLatchModifiers(display_, XkbUseCoreKbd, unlatched_, 0);
    }
}

ModifierGuard::~ModifierGuard() {
    if (unlatched_ != 0) {
        XkbLatchModifiers(display_, XkbUseCoreKbd, unlatched_, unlatched_);
    }
    if (unlocked_ != 0) {
        XkbLockModifiers(display_, XkbUseCoreKbd, unlocked_, unlocked_);
    }
    for (const KeyCode key : released_) {
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
    }
}

}  // namespace tippomat::x11

#include "linux/x11/spare_keycodes.h"

#include <algorithm>
#include <array>

#include "linux/key_guard/key_guard_link.h"
#include "linux/x11/keymap_lookup.h"

namespace tippomat::x11 {

std::optional<Keycode> SpareKeycodes::map(const Keymap& keymap, char32_t cp) {
    const auto key = freeKeycode(keymap, lent_);
    if (!key) {
        return std::nullopt;
    }
    const std::array<Keysym, 2> levels = spareSymbols(cp);
    std::array<KeySym, 2> symbols{levels[0], levels[1]};
    if (guard_ != nullptr) {
        guard_->lending(*key);
    }
    XChangeKeyboardMapping(display_, *key, 2, symbols.data(), 1);
    XSync(display_, False);
    lent_.push_back(*key);
    return key;
}

bool SpareKeycodes::lent(Keycode key) const {
    return std::find(lent_.begin(), lent_.end(), key) != lent_.end();
}

bool SpareKeycodes::restore() {
    if (lent_.empty()) {
        return false;
    }
    for (const Keycode key : lent_) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, key, 1, &none, 1);
    }
    lent_.clear();
    XSync(display_, False);
    if (guard_ != nullptr) {
        guard_->givenBack();
    }
    return true;
}

}  // namespace tippomat::x11

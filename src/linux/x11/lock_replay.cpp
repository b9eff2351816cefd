#include "linux/x11/lock_replay.h"

namespace tippomat::x11 {

void LockReplay::Run::act(Keycode key, unsigned mods, bool press) {
    if (press) {
        if (!down.at(key)) {
            down.at(key) = true;
            found.at(key) = locked & mods;
            locked |= mods;
        }
    } else if (down.at(key)) {
        down.at(key) = false;
        locked &= ~found.at(key);
    }
}

void LockReplay::heldAtStart(Keycode key, unsigned mods, unsigned lockedAtPress, bool lifted) {
    const unsigned found = lockedAtPress & mods;
    intended_.down.at(key) = true;
    intended_.found.at(key) = found;
    if (lifted) {
        server_.locked &= ~found;
    } else {
        server_.down.at(key) = true;
        server_.found.at(key) = found;
    }
}

void LockReplay::user(Keycode key, unsigned mods, bool press) {
    intended_.act(key, mods, press);
    server_.act(key, mods, press);
}

unsigned LockReplay::toSet() const {
    unsigned set = intended_.locked;
    for (std::size_t key = 0; key < intended_.down.size(); ++key) {
        if (intended_.down.at(key) && server_.down.at(key)) {
            set &= ~(intended_.found.at(key) & ~server_.found.at(key));
        }
    }
    return set;
}

unsigned LockReplay::beforePressingAgain(Keycode key) const { return intended_.found.at(key); }

}  // namespace tippomat::x11

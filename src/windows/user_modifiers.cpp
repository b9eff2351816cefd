#include "windows/user_modifiers.h"

#include <algorithm>

namespace tippomat::win32 {

void UserModifiers::track(const std::vector<WORD>& held) {
    keys_.clear();
    for (const WORD vk : held) {
        keys_.push_back({vk, true, false});
    }
}

std::vector<WORD> UserModifiers::tracked() const {
    std::vector<WORD> vks;
    for (const Key& key : keys_) {
        vks.push_back(key.vk);
    }
    return vks;
}

bool UserModifiers::pass(WORD vk, bool up, Origin origin) {
    const auto key =
        std::find_if(keys_.begin(), keys_.end(), [vk](const Key& k) { return k.vk == vk; });
    if (key == keys_.end()) {
        return true;
    }
    switch (origin) {
        case Origin::User:
            key->userHolds = !up;
            return key->pressedAgain;
        case Origin::OtherTippomat:
            key->userHolds = !up;
            return true;
        case Origin::Injector:
            return true;
        case Origin::PressAgain:
            key->pressedAgain = true;
            return key->userHolds;
    }
    return true;
}

bool UserModifiers::settled() const {
    return std::all_of(keys_.begin(), keys_.end(), [](const Key& k) { return k.pressedAgain; });
}

}  // namespace tippomat::win32

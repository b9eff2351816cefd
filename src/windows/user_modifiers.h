#pragma once

#include <windows.h>

#include <vector>

namespace tippomat::win32 {

// The Shift and Ctrl keys the user holds while a key is typed. The injector
// lets them up for the key and presses them again afterwards, but the user
// can let go of one at any moment, even between the look at the keyboard and
// the press again; pressed again then, it would stay down. So it is decided
// in the order in which the system takes the keyboard's events (each one
// passes here first, see InputSystem::watch):
// - until the press again, the user's presses and releases of those keys are
//   noted and kept back: the keys stay up for the typed key;
// - the press again goes through only if the user still holds the key then;
// - after it, the user's events go through: the user's release lets it up.
// Another Tippomat typing beside this one holds Shift for its capitals, and
// its Shift looks like the user's here; its presses and releases are noted
// in the same way but never kept back (they are its keys, not the user's):
// the press again goes through only while it still holds Shift.
class UserModifiers {
public:
    // Where an event comes from.
    enum class Origin {
        User,           // the keyboard, or another program
        Injector,       // the injector, but no press again
        PressAgain,     // the injector pressing a user's key again
        OtherTippomat,  // another Tippomat's keys
    };

    // The keys the user holds and the injector lets up (VK_LSHIFT, ...).
    void track(const std::vector<WORD>& held);
    [[nodiscard]] std::vector<WORD> tracked() const;

    // One event, in the order the system takes them: false keeps it back.
    [[nodiscard]] bool pass(WORD vk, bool up, Origin origin);

    // Every tracked key's press again has passed here.
    [[nodiscard]] bool settled() const;

private:
    struct Key {
        WORD vk;
        bool userHolds;
        bool pressedAgain;
    };
    std::vector<Key> keys_;
};

}  // namespace tippomat::win32

#pragma once

#include <string>
#include <string_view>

namespace tippomat {

// Types text into whichever window has the keyboard focus, as if the user
// typed it, and returns without waiting for the keys to be processed.
// The program passes one ASCII letter or digit; an upper-case letter is
// typed with Shift held.
//
// A keystroke path can be unable to type: the desktop has no way in, the user
// refused it, or it went away during a run. Both calls then return a complete
// German message for the user (what happened, what to do); an empty text
// means all is well.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    // Makes the path ready to type; called at every Start before the cycle
    // runs. Opens it the first time (a desktop may ask the user then) and is
    // cheap once it is open.
    [[nodiscard]] virtual std::u16string open() = 0;
    [[nodiscard]] virtual std::u16string type(std::u16string_view text) = 0;
};

}  // namespace tippomat

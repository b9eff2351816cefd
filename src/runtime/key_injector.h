#pragma once

#include <string_view>

namespace tippomat {

// Types text into whichever window has the keyboard focus, as if the user
// typed it, and returns without waiting for the keys to be processed.
// The program passes one ASCII letter or digit; an upper-case letter is
// typed with Shift held.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    virtual void type(std::u16string_view text) = 0;
};

}  // namespace tippomat

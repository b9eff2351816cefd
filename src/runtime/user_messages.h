#pragma once

#include <string_view>

namespace tippomat {

// Tells the user something that needs their attention, for example why the
// cycle did not start. The text is complete German prose naming the field
// concerned. Front ends show it in a standard message box.
class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual void tell(std::u16string_view text) = 0;
};

}  // namespace tippomat

#pragma once

#include <windows.h>

#include <string_view>

#include "runtime/user_messages.h"

namespace tippomat::win32 {

// A standard warning box captioned "Tippomat", owned by the main window.
class MessageBoxMessages final : public UserMessages {
public:
    explicit MessageBoxMessages(HWND owner) : owner_(owner) {}
    void tell(std::u16string_view text) override;

private:
    HWND owner_;
};

}  // namespace tippomat::win32

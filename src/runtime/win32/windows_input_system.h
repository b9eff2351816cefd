#pragma once

#include "runtime/win32/input_system.h"

namespace tippomat::win32 {

// Windows itself: the foreground window's thread and layout,
// GetAsyncKeyState and SendInput.
class WindowsInputSystem final : public InputSystem {
public:
    HKL targetLayout() override;
    bool capsLockOn() override;
    bool keyDown(WORD vk) override;
    UINT send(std::span<INPUT> inputs) override;
};

}  // namespace tippomat::win32

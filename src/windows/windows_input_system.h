#pragma once

#include "windows/input_system.h"
#include "windows/key_guard.h"
#include "windows/tippomat_modifiers.h"

namespace tippomat::win32 {

// Windows itself: the foreground window's thread and layout,
// GetAsyncKeyState, SendInput, a low-level keyboard hook for the watch, and
// the key guard, a process of its own.
// The hook runs on the thread that asks for the watch, which must run a
// message loop (the window's thread); Windows calls it for every key of the
// desktop, so it is set only for the moment it is needed.
class WindowsInputSystem final : public InputSystem {
public:
    Target target() override;
    bool keyDown(WORD vk) override;
    std::optional<DWORD> foregroundIntegrity() override;
    std::optional<DWORD> ownIntegrity() override;
    UINT send(std::span<INPUT> inputs) override;
    std::unique_ptr<KeyEventWatch> watch(KeyEventFilter filter) override;
    bool openGuard() override;
    void guard(std::span<const INPUT> ups) override;
    bool heldByAnotherTippomat(WORD vk) override;
    std::optional<UINT> keyboardDelaySetting() override;

private:
    // The level of the process that owns `window`.
    std::optional<DWORD> integrityOf(HWND window, DWORD process);

    KeyGuard guard_;
    TippomatModifiers tippomatModifiers_;
    // The last foreground window's process and its level, read again when
    // another process has the foreground.
    DWORD foregroundProcess_ = 0;
    std::optional<DWORD> foregroundLevel_;
    std::optional<std::optional<DWORD>> ownLevel_;
};

}  // namespace tippomat::win32

#pragma once

#include <windows.h>

#include "runtime/stop_key.h"

namespace tippomat::win32 {

// F6 taken from the Windows desktop as a hot key of the window: while it is
// registered, a press of F6 in any window posts WM_HOTKEY to this one and no
// key message goes to the focused window. F6 with Shift, Ctrl, Alt or the
// Windows key held is not taken. Registration fails when another program
// holds F6 as its hot key. Windows answers at once and asks nobody.
class HotKeyStopKey final : public StopKey {
public:
    explicit HotKeyStopKey(HWND window) : window_(window) {}
    ~HotKeyStopKey() override { giveBack(); }
    HotKeyStopKey(const HotKeyStopKey&) = delete;
    HotKeyStopKey& operator=(const HotKeyStopKey&) = delete;

    [[nodiscard]] Answer take() override;
    void giveBack() override;

    // The window hands each WM_HOTKEY it gets here.
    void hotKey(WPARAM id);

private:
    HWND window_;
    bool held_ = false;
};

}  // namespace tippomat::win32

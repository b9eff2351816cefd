#include "runtime/win32/windows_input_system.h"

namespace tippomat::win32 {
namespace {

// The thread whose keyboard state the typed key meets.
DWORD foregroundThread() {
    const HWND foreground = GetForegroundWindow();
    return foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr)
                                 : GetCurrentThreadId();
}

}  // namespace

HKL WindowsInputSystem::targetLayout() {
    const HKL layout = GetKeyboardLayout(foregroundThread());
    // The other thread's is unknown (Wine): ours.
    return layout != nullptr ? layout : GetKeyboardLayout(0);
}

// Caps Lock as the foreground thread sees it: our own thread's key state is
// stale while another window has the input.
bool WindowsInputSystem::capsLockOn() {
    const DWORD thread = foregroundThread();
    const DWORD self = GetCurrentThreadId();
    const bool attached = thread != self && AttachThreadInput(self, thread, TRUE) != FALSE;
    const bool on = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (attached) {
        AttachThreadInput(self, thread, FALSE);
    }
    return on;
}

bool WindowsInputSystem::keyDown(WORD vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

UINT WindowsInputSystem::send(std::span<INPUT> inputs) {
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace tippomat::win32

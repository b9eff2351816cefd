// Every keyboard and pointer event that Wine takes, from the X server and
// from SendInput, seen through low-level hooks: prints "ready", then
// "key <vk> <extra info>" for each key pressed and "release <vk> <extra
// info>" for each key let go (with what its sender put into dwExtraInfo, in
// hex: whose it is), and "pointer <message> <x> <y>" for each mouse
// message, until killed. Wine reports a move, without moving the pointer,
// when a window appears under it (X's crossing events): a test that wants
// no pointer at all checks for no button and no change of place.

#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK keyboard(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
        std::printf("%s %lu %llx\n", down ? "key" : "release", key->vkCode,
                    static_cast<unsigned long long>(key->dwExtraInfo));
        std::fflush(stdout);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK pointer(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        std::printf("pointer %#x %ld %ld\n", static_cast<unsigned>(wParam), mouse->pt.x,
                    mouse->pt.y);
        std::fflush(stdout);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HHOOK keys = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard, instance, 0);
    const HHOOK mice = SetWindowsHookExW(WH_MOUSE_LL, pointer, instance, 0);
    std::printf("%s\n", keys != nullptr && mice != nullptr ? "ready" : "no hooks");
    std::fflush(stdout);
    // Low-level hooks are called on this thread, through its message loop.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

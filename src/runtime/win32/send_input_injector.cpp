#include "runtime/win32/send_input_injector.h"

#include <windows.h>

#include <array>
#include <vector>

namespace tippomat::win32 {
namespace {

// Unassigned in the virtual-key table: tells the target that something came
// between a modifier's press and its release.
constexpr WORD kMaskKey = 0xE8;

struct Modifier {
    WORD vk;
    bool extended;
    bool restored;  // pressed again after the character
};

constexpr std::array<Modifier, 8> kModifiers{{
    {VK_LSHIFT, false, true},
    {VK_RSHIFT, false, true},
    {VK_LCONTROL, false, true},
    {VK_RCONTROL, true, true},
    {VK_LMENU, false, false},
    {VK_RMENU, true, false},
    {VK_LWIN, true, false},
    {VK_RWIN, true, false},
}};

INPUT keyInput(WORD vk, HKL layout, bool up, bool extended = false) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

INPUT unicodeInput(wchar_t c, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(c);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

// The thread whose keyboard state the typed key meets.
DWORD foregroundThread() {
    const HWND foreground = GetForegroundWindow();
    return foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr)
                                 : GetCurrentThreadId();
}

// Caps Lock as the foreground thread sees it: our own thread's key state is
// stale while another window has the input.
bool capsLockOn(DWORD thread) {
    const DWORD self = GetCurrentThreadId();
    const bool attached = thread != self && AttachThreadInput(self, thread, TRUE) != FALSE;
    const bool on = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (attached) {
        AttachThreadInput(self, thread, FALSE);
    }
    return on;
}

// What the layout types for vk with these modifiers and Caps Lock, without
// touching any keyboard state (flag 4: leaves dead keys alone).
bool layoutTypes(wchar_t c, WORD vk, BYTE shiftState, bool capsLock, HKL layout) {
    std::array<BYTE, 256> state{};
    if ((shiftState & 1) != 0) state[VK_SHIFT] = 0x80;
    if ((shiftState & 2) != 0) state[VK_CONTROL] = 0x80;
    if ((shiftState & 4) != 0) state[VK_MENU] = 0x80;
    if (capsLock) state[VK_CAPITAL] = 0x01;
    std::array<wchar_t, 4> out{};
    const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout);
    const int n = ToUnicodeEx(vk, scan, state.data(), out.data(), static_cast<int>(out.size()), 4,
                              layout);
    return n == 1 && out[0] == c;
}

void typeOne(wchar_t c) {
    const DWORD thread = foregroundThread();
    HKL layout = GetKeyboardLayout(thread);
    if (layout == nullptr) {
        layout = GetKeyboardLayout(0);  // the other thread's is unknown (Wine): ours
    }
    const SHORT scanned = VkKeyScanExW(c, layout);
    const BYTE shiftState = HIBYTE(scanned);
    std::vector<INPUT> inputs;

    // Shift 1, Ctrl 2, Alt 4; other bits (kana, reserved) cannot be typed here.
    if (scanned == -1 || (shiftState & ~7) != 0) {
        inputs = {unicodeInput(c, false), unicodeInput(c, true)};
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        return;
    }
    const WORD vk = LOBYTE(scanned);
    BYTE wanted = shiftState;
    if (capsLockOn(thread) && !layoutTypes(c, vk, wanted, true, layout) &&
        layoutTypes(c, vk, static_cast<BYTE>(wanted ^ 1), true, layout)) {
        wanted ^= 1;
    }

    std::vector<const Modifier*> held;
    bool altOrWinHeld = false;
    for (const Modifier& m : kModifiers) {
        if ((GetAsyncKeyState(m.vk) & 0x8000) != 0) {
            held.push_back(&m);
            altOrWinHeld = altOrWinHeld || !m.restored;
        }
    }
    if (altOrWinHeld) {
        inputs.push_back(keyInput(kMaskKey, layout, false));
        inputs.push_back(keyInput(kMaskKey, layout, true));
    }
    for (const Modifier* m : held) {
        inputs.push_back(keyInput(m->vk, layout, true, m->extended));
    }
    const std::array<std::pair<BYTE, WORD>, 3> needed{{{1, VK_LSHIFT}, {2, VK_LCONTROL}, {4, VK_LMENU}}};
    for (const auto& [bit, modifierVk] : needed) {
        if ((wanted & bit) != 0) inputs.push_back(keyInput(modifierVk, layout, false));
    }
    inputs.push_back(keyInput(vk, layout, false));
    inputs.push_back(keyInput(vk, layout, true));
    for (auto it = needed.rbegin(); it != needed.rend(); ++it) {
        if ((wanted & it->first) != 0) inputs.push_back(keyInput(it->second, layout, true));
    }
    for (const Modifier* m : held) {
        if (m->restored) inputs.push_back(keyInput(m->vk, layout, false, m->extended));
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace

std::u16string SendInputInjector::type(std::u16string_view text) {
    for (const char16_t c : text) {
        typeOne(static_cast<wchar_t>(c));
    }
    return {};
}

}  // namespace tippomat::win32

#include "windows/windows_input_system.h"

#include <utility>

#include "windows/integrity_level.h"
#include "windows/owned_handles.h"

namespace tippomat::win32 {
namespace {

// Caps Lock as a thread sees it: our own thread's key state is stale while
// another window has the input.
bool capsLockOf(DWORD thread) {
    const DWORD self = GetCurrentThreadId();
    const bool attached = thread != self && AttachThreadInput(self, thread, TRUE) != FALSE;
    const bool on = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (attached) {
        AttachThreadInput(self, thread, FALSE);
    }
    return on;
}

// A low-level keyboard hook handing each event to the filter; one at a time.
class HookWatch final : public KeyEventWatch {
public:
    explicit HookWatch(KeyEventFilter filter) : filter_(std::move(filter)) {
        if (active_ == nullptr) {
            active_ = this;
            hook_.reset(SetWindowsHookExW(WH_KEYBOARD_LL, &HookWatch::procedure,
                                          GetModuleHandleW(nullptr), 0));
        }
    }
    ~HookWatch() override {
        hook_.reset();
        if (active_ == this) {
            active_ = nullptr;
        }
    }
    HookWatch(const HookWatch&) = delete;
    HookWatch& operator=(const HookWatch&) = delete;

    [[nodiscard]] bool hooked() const { return hook_ != nullptr; }

    // The hook is called through messages sent to this thread: they are
    // handled while it waits here, and nothing else is.
    bool settle(const std::function<bool()>& done, DWORD timeoutMs) override {
        const ULONGLONG until = GetTickCount64() + timeoutMs;
        for (;;) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            const ULONGLONG now = GetTickCount64();
            if (done() || now >= until) {
                return done();
            }
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_SENDMESSAGE,
                                        0);
        }
    }

private:
    static LRESULT CALLBACK procedure(int code, WPARAM message, LPARAM data) {
        if (code == HC_ACTION && active_ != nullptr) {
            const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
            const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
            if (!active_->filter_({static_cast<WORD>(key->vkCode), up, key->dwExtraInfo})) {
                return 1;  // kept back
            }
        }
        return CallNextHookEx(nullptr, code, message, data);
    }

    static inline HookWatch* active_ = nullptr;
    KeyEventFilter filter_;
    OwnedHook hook_;
};

}  // namespace

// The thread of the foreground window is the one whose keyboard state the
// typed key meets (ours when no window has the foreground).
InputSystem::Target WindowsInputSystem::target() {
    const HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    const DWORD thread = foreground != nullptr ? GetWindowThreadProcessId(foreground, &process) : 0;
    const DWORD keysThread = thread != 0 ? thread : GetCurrentThreadId();
    const HKL layout = GetKeyboardLayout(keysThread);
    return {
        // The other thread's is unknown (Wine): ours.
        layout != nullptr ? layout : GetKeyboardLayout(0),
        capsLockOf(keysThread),
        thread != 0 ? integrityOf(foreground, process) : std::nullopt,
    };
}

bool WindowsInputSystem::keyDown(WORD vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

std::optional<DWORD> WindowsInputSystem::foregroundIntegrity() {
    const HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground == nullptr || GetWindowThreadProcessId(foreground, &process) == 0) {
        return std::nullopt;
    }
    return integrityOf(foreground, process);
}

std::optional<DWORD> WindowsInputSystem::integrityOf(HWND window, DWORD process) {
    if (process != foregroundProcess_) {
        foregroundProcess_ = process;
        foregroundLevel_ = integrityLevelOfWindow(window);
    }
    return foregroundLevel_;
}

std::optional<DWORD> WindowsInputSystem::ownIntegrity() {
    if (!ownLevel_) {
        ownLevel_ = integrityLevelOf(GetCurrentProcess());
    }
    return *ownLevel_;
}

UINT WindowsInputSystem::send(std::span<INPUT> inputs) {
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // After the keys, so that waking the guard never makes a key late.
    guard_.nudge();
    return sent;
}

std::unique_ptr<KeyEventWatch> WindowsInputSystem::watch(KeyEventFilter filter) {
    auto watch = std::make_unique<HookWatch>(std::move(filter));
    if (!watch->hooked()) {
        return nullptr;
    }
    return watch;
}

bool WindowsInputSystem::openGuard() { return guard_.start(); }

void WindowsInputSystem::guard(std::span<const INPUT> ups) {
    if (ups.empty()) {
        guard_.clear();
    } else {
        guard_.hold(ups);
    }
    tippomatModifiers_.holding(ups);
}

bool WindowsInputSystem::heldByAnotherTippomat(WORD vk) {
    return tippomatModifiers_.heldByAnother(vk);
}

std::optional<UINT> WindowsInputSystem::keyboardDelaySetting() {
    UINT setting = 0;
    if (SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &setting, 0) == FALSE) {
        return std::nullopt;
    }
    return setting;
}

}  // namespace tippomat::win32

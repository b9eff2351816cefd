#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace tippomat::win32 {

// A keyboard event as the system takes it.
struct KeyEvent {
    WORD vk;  // left and right apart: VK_LSHIFT, VK_RCONTROL, ...
    bool up;
    ULONG_PTR extraInfo;  // what its sender put into dwExtraInfo; 0 from the keyboard
};

// Sees each keyboard event before it takes effect, in the order the system
// takes them, and answers whether it may take effect.
using KeyEventFilter = std::function<bool(const KeyEvent&)>;

// A filter at work: it is taken out when this goes.
class KeyEventWatch {
public:
    virtual ~KeyEventWatch() = default;
    // Lets the filter see the events that wait for it, until `done` answers
    // true or `timeoutMs` has passed; answers what `done` answers last.
    virtual bool settle(const std::function<bool()>& done, DWORD timeoutMs) = 0;
};

// What SendInputInjector asks of Windows, behind an interface so that tests
// can play the system's part.
class InputSystem {
public:
    virtual ~InputSystem() = default;

    // The window that gets the keys, as a press needs it.
    struct Target {
        HKL layout;                      // its keyboard layout
        bool capsLock;                   // Caps Lock as its thread sees it
        std::optional<DWORD> integrity;  // as foregroundIntegrity()
    };
    // The foreground window looked at once.
    [[nodiscard]] virtual Target target() = 0;
    // Whether the key is down now: the keyboard's state, not a thread's.
    [[nodiscard]] virtual bool keyDown(WORD vk) = 0;
    // The integrity levels of the process that owns the foreground window and
    // of this one; none where it cannot be read (see integrity_level.h).
    [[nodiscard]] virtual std::optional<DWORD> foregroundIntegrity() = 0;
    [[nodiscard]] virtual std::optional<DWORD> ownIntegrity() = 0;
    // Puts the inputs into the keyboard's input stream in one piece, so that
    // no other input comes between them; answers how many went in: fewer
    // when Windows takes no input (a locked session, the secure desktop).
    [[nodiscard]] virtual UINT send(std::span<INPUT> inputs) = 0;
    // Shows every keyboard event, the user's and the sent ones, to `filter`
    // from now until the watch goes; none when the system refuses.
    [[nodiscard]] virtual std::unique_ptr<KeyEventWatch> watch(KeyEventFilter filter) = 0;

    // The key guard (key_guard.h): started unless it runs; false when it
    // cannot be started.
    virtual bool openGuard() = 0;
    // Tells the guard which keys to let up should this process not let them
    // up itself in time: before they go down, and none (an empty list) once
    // their release went in. Only inputs that let a key up.
    virtual void guard(std::span<const INPUT> ups) = 0;

    // Whether another Tippomat holds this modifier key for its character
    // (tippomat_modifiers.h), told by guard() as this one tells it.
    [[nodiscard]] virtual bool heldByAnotherTippomat(WORD vk) = 0;

    // The user's keyboard repeat delay setting (SPI_GETKEYBOARDDELAY, 0 to
    // 3); none where it cannot be read.
    [[nodiscard]] virtual std::optional<UINT> keyboardDelaySetting() = 0;
};

}  // namespace tippomat::win32

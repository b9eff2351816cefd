#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tippomat::win32 {

// Handles that this program made and must give back: GDI fonts and icons,
// kernel objects, hooks.

struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};

struct HandleDeleter {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct HookDeleter {
    void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};

using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleDeleter>;
using OwnedHook = std::unique_ptr<std::remove_pointer_t<HHOOK>, HookDeleter>;

}  // namespace tippomat::win32

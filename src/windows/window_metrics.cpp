/*
 * Returns DPI values, window frames and system metrics through the per-DPI functions of user32
 * where the system exports them, and otherwise through the older system-wide calls. Each public
 * function looks its export up once, in a function-local static, and checks for null on every
 * call.
 */
#include "windows/window_metrics.h"

namespace tippomat::win32 {
namespace {

// Looks a function up in user32 once; null where the system lacks it.
template <typename Function>
Function user32(const char* name) {
    const HMODULE module = GetModuleHandleW(L"user32.dll");
    if (module == nullptr) {
        return nullptr;
    }
    // The documented way to reach an export by name.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

UINT screenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A reading of zero or less falls back to USER_DEFAULT_SCREEN_DPI (96), so callers never scale
    // by zero.
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

UINT windowDpi(HWND window) {
    static const auto getDpiForWindow = user32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        // GetDpiForWindow answers 0 for an invalid window; then the screen's DPI is used instead.
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return dpi;
        }
    }
    return screenDpi();
}

UINT systemDpi() {
    static const auto getDpiForSystem = user32<UINT(WINAPI*)()>("GetDpiForSystem");
    return getDpiForSystem != nullptr ? getDpiForSystem() : screenDpi();
}

RECT frameAround(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto adjustForDpi =
        user32<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, clientWidth, clientHeight};
    if (adjustForDpi == nullptr || adjustForDpi(&rect, style, FALSE, exStyle, dpi) == FALSE) {
        // Starts again from the bare client rectangle, so the fallback never adjusts a rectangle
        // that was already changed. AdjustWindowRectEx takes no DPI, so `dpi` is not used here.
        rect = {0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return rect;
}

int systemMetric(int index, UINT dpi) {
    static const auto forDpi = user32<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
    // The fallback ignores `dpi` and answers for the system DPI.
    return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
}

}  // namespace tippomat::win32

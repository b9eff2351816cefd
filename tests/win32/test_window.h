// What the helper programs of the Windows tests share: the performance
// counter in milliseconds, and a small top-level window of their own placed
// where the command line says.
#pragma once

#include <windows.h>

#include <cstdlib>

namespace tippomat::win32_tests {

// The performance counter in ms, the clock every helper stamps its lines with.
inline double nowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / frequency;
}

struct Placement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// "left top width height" as the only four arguments (argv[1] to argv[4]),
// else the fallback.
inline Placement placementFrom(int argc, char** argv, Placement fallback) {
    if (argc != 5) {
        return fallback;
    }
    return {std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
}

// A bordered pop-up window of a class of its own, filled with a system
// colour (COLOR_...), with the extended and further styles given.
inline HWND createPopup(const wchar_t* className, const wchar_t* caption, WNDPROC procedure,
                        int colour, DWORD exStyle, DWORD style, Placement at) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetSysColorBrush(colour);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(exStyle, className, caption, WS_POPUP | WS_BORDER | style, at.left,
                           at.top, at.width, at.height, nullptr, nullptr, instance, nullptr);
}

}  // namespace tippomat::win32_tests

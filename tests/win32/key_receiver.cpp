// A window that receives the keys Tippomat types, for the end-to-end tests
// under Wine. Prints one line per keyboard message on stdout, with the time
// it arrived on the performance counter, in milliseconds:
//
//   ready <hwnd>
//   down <vk> <scan> <ms>      WM_KEYDOWN / WM_SYSKEYDOWN
//   up <vk> <scan> <ms>        WM_KEYUP / WM_SYSKEYUP
//   char <code> <ms>           WM_CHAR
//
// Usage: key_receiver [left top width height]

#include <windows.h>

#include <cstdio>

#include "test_window.h"

namespace {

using tippomat::win32_tests::nowMs;

unsigned scanCode(LPARAM lParam) { return static_cast<unsigned>((lParam >> 16) & 0x1FF); }

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const double at = nowMs();
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            std::printf("down %u %u %.3f\n", static_cast<unsigned>(wParam), scanCode(lParam), at);
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            std::printf("up %u %u %.3f\n", static_cast<unsigned>(wParam), scanCode(lParam), at);
            break;
        case WM_CHAR:
            std::printf("char %u %.3f\n", static_cast<unsigned>(wParam), at);
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
    std::fflush(stdout);
    // Keeps Alt combinations from opening the system menu.
    return message == WM_SYSKEYDOWN || message == WM_SYSKEYUP
               ? 0
               : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tippomat::win32_tests;
    const HWND window = createPopup(L"TippomatTestReceiver", L"Receiver", procedure, COLOR_WINDOW,
                                    0, WS_VISIBLE, placementFrom(argc, argv, {0, 0, 300, 200}));
    std::printf("ready %p\n", static_cast<void*>(window));
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

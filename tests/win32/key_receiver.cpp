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
#include <cstdlib>

namespace {

double nowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / frequency;
}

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
    return message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ? 0
                                                               : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    int geometry[4] = {0, 0, 300, 200};
    if (argc == 5) {
        for (int i = 0; i < 4; ++i) geometry[i] = std::atoi(argv[i + 1]);
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    windowClass.lpszClassName = L"TippomatTestReceiver";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Receiver",
                                        WS_POPUP | WS_BORDER | WS_VISIBLE, geometry[0], geometry[1],
                                        geometry[2], geometry[3], nullptr, nullptr, instance, nullptr);
    std::printf("ready %p\n", static_cast<void*>(window));
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// Looks at the keyboard the way many games do, for the end-to-end tests
// under Wine: once per frame, 60 times a second, it reads GetAsyncKeyState
// for every virtual key, never the key messages. Its small window never takes
// the focus. Prints on stdout, times on the performance counter in ms:
//
//   ready
//   frame <n> <ms> <vk>...    the keys down at the n-th sample, whenever they
//                             change
//   frames <n> <ms>           every 60 samples: how many so far
//   now <vk>...               answering a line "now" on stdin: the keys down
//                             at that moment, read at once
//
// Usage: key_state_sampler [left top width height]

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

std::mutex outputMutex;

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

// Every virtual key that is down, the mouse buttons left out. Read on a
// thread of its own each time: Wine keeps a thread's view of the keys that
// are up for up to 50 ms, so a thread that asks again and again would see a
// key go down up to 50 ms late, and miss a short press. Windows keeps no such
// view.
std::vector<int> keysDown() {
    std::vector<int> down;
    std::thread([&down] {
        for (int vk = 0x08; vk <= 0xFE; ++vk) {
            if ((GetAsyncKeyState(vk) & 0x8000) != 0) {
                down.push_back(vk);
            }
        }
    }).join();
    return down;
}

void print(const std::string& head, const std::vector<int>& keys) {
    std::string line = head;
    for (const int vk : keys) {
        line += ' ' + std::to_string(vk);
    }
    const std::lock_guard lock(outputMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void answerQueries() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("now", 0) == 0) {
            print("now", keysDown());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int geometry[4] = {0, 220, 120, 40};
    if (argc == 5) {
        for (int i = 0; i < 4; ++i) geometry[i] = std::atoi(argv[i + 1]);
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_HIGHLIGHT);
    windowClass.lpszClassName = L"TippomatTestKeyStateSampler";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, windowClass.lpszClassName,
                                        L"Sampler", WS_POPUP | WS_BORDER, geometry[0], geometry[1],
                                        geometry[2], geometry[3], nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);

    std::thread(answerQueries).detach();
    print("ready", {});

    const double start = nowMs();
    long long frame = 0;    // the frame due next, counted from the start
    long long samples = 0;  // frames sampled: fewer than frames after a stall
    std::vector<int> last{-1};
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return 0;
            DispatchMessageW(&message);
        }
        const double due = start + static_cast<double>(frame) * kFrameMs;
        const double now = nowMs();
        if (now < due) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(due - now), QS_ALLINPUT);
            continue;
        }
        std::vector<int> down = keysDown();
        if (down != last) {
            char head[64];
            std::snprintf(head, sizeof head, "frame %lld %.3f", samples, now);
            print(head, down);
            last = std::move(down);
        }
        ++frame;
        if (++samples % 60 == 0) {
            char head[64];
            std::snprintf(head, sizeof head, "frames %lld %.3f", samples, now);
            print(head, {});
        }
        // After a stall, go on from now: frames are not made up.
        if (nowMs() > start + static_cast<double>(frame + 1) * kFrameMs) {
            frame = static_cast<long long>((nowMs() - start) / kFrameMs);
        }
    }
}

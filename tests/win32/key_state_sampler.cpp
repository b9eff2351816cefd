// Looks at the keyboard the way many games do, for the end-to-end tests
// under Wine: once per frame, 60 times a second, it reads GetAsyncKeyState
// for every virtual key, never the key messages. Its small window never takes
// the focus. Prints on stdout, times on the performance counter in ms:
//
//   ready
//   frame <n> <ms> <vk>...    the keys down at the n-th frame
//   now <vk>...               answering a line "now" on stdin: the keys down
//                             at that moment, read at once
//
// A line "close CAPTION" on stdin posts WM_CLOSE to the top-level window of
// that caption, as its close button does, at once (the tests close a window
// at a chosen moment with it).
//
// Wine (8.0) keeps each thread's view of the keys that are up for up to
// 50 ms: a thread that asks again within that time is told "up" without
// Wine looking, so it sees a key go down up to 50 ms late and can miss a
// short press altogether. Windows keeps no such view. The frames are
// therefore read by six threads in turn, each asked at most every 100 ms or
// so, which Wine always answers anew; with --one-thread they are read on one
// thread, as a game under Wine would (to measure what that sees).
//
// Usage: key_state_sampler [--one-thread] [left top width height]

#include <windows.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_window.h"

namespace {

using tippomat::win32_tests::nowMs;

constexpr double kFrameMs = 1000.0 / 60.0;

std::mutex outputMutex;

// Every virtual key that is down, the mouse buttons left out, as the
// calling thread sees it.
std::vector<int> keysDown() {
    std::vector<int> down;
    for (int vk = 0x08; vk <= 0xFE; ++vk) {
        if ((GetAsyncKeyState(vk) & 0x8000) != 0) {
            down.push_back(vk);
        }
    }
    return down;
}

// Read on a new thread: seen anew (slow under Wine: a thread costs
// milliseconds, so only for the occasional question).
std::vector<int> keysDownNow() {
    std::vector<int> down;
    std::thread([&down] { down = keysDown(); }).join();
    return down;
}

// Threads that read the keys in turn.
class RotatingReaders {
public:
    RotatingReaders() {
        for (Reader& reader : readers_) {
            reader.thread = std::thread([&reader] { reader.run(); });
        }
    }
    RotatingReaders(const RotatingReaders&) = delete;
    RotatingReaders& operator=(const RotatingReaders&) = delete;

    std::vector<int> read() {
        Reader& reader = readers_[next_++ % readers_.size()];
        std::unique_lock lock(reader.mutex);
        reader.asked = true;
        reader.changed.notify_all();
        reader.changed.wait(lock, [&reader] { return !reader.asked; });
        return reader.down;
    }

private:
    struct Reader {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        std::vector<int> down;
        std::thread thread;

        void run() {
            for (;;) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return asked; });
                down = keysDown();
                asked = false;
                changed.notify_all();
            }
        }
    };

    std::array<Reader, 6> readers_;
    std::size_t next_ = 0;
};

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
            print("now", keysDownNow());
        } else if (line.rfind("close ", 0) == 0) {
            const std::wstring caption(line.begin() + 6, line.end());
            if (const HWND window = FindWindowW(nullptr, caption.c_str())) {
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool oneThread = argc > 1 && std::strcmp(argv[1], "--one-thread") == 0;
    if (oneThread) {
        --argc;
        ++argv;
    }
    using tippomat::win32_tests::createPopup;
    using tippomat::win32_tests::placementFrom;
    const HWND window = createPopup(L"TippomatTestKeyStateSampler", L"Sampler", DefWindowProcW,
                                    COLOR_HIGHLIGHT, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, 0,
                                    placementFrom(argc, argv, {0, 220, 120, 40}));
    ShowWindow(window, SW_SHOWNOACTIVATE);

    // Never ended: the process is killed when the test is done.
    auto* readers = new RotatingReaders;
    std::thread(answerQueries).detach();
    print("ready", {});

    double start = nowMs();
    long long frame = 0;  // frames since start
    long long samples = 0;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return 0;
            DispatchMessageW(&message);
        }
        const double due = start + static_cast<double>(frame) * kFrameMs;
        const double now = nowMs();
        if (now < due) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(due - now),
                                      QS_ALLINPUT);
            continue;
        }
        char head[64];
        std::snprintf(head, sizeof head, "frame %lld %.3f", samples++, now);
        print(head, oneThread ? keysDown() : readers->read());
        ++frame;
        // A frame a whole period late: the next one period from now, frames
        // are not made up.
        if (now > due + kFrameMs) {
            start = now;
            frame = 1;
        }
    }
}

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
// Lines on stdin act on the top-level window of a caption at once, at a
// moment the tests choose:
//   close CAPTION          posts WM_CLOSE, as its close button does
//   terminate CAPTION      ends its process with TerminateProcess, as Task
//                          Manager's "End task" and "taskkill /f" do
//   endsession CAPTION     what Windows sends at log-off: WM_QUERYENDSESSION,
//                          answered with "queryendsession <answer>", then
//                          WM_ENDSESSION, answered with "endsession"
//   move LEFT TOP CAPTION  moves it there, as a drag of its title bar does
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
//        key_state_sampler --now    prints "now <vk>..." once, as a process
//                                   that has never asked before sees it, and ends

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

HWND windowOf(const std::string& caption) {
    return FindWindowW(nullptr, std::wstring(caption.begin(), caption.end()).c_str());
}

void answerQueries() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (command == "now") {
            print("now", keysDownNow());
        } else if (command == "close") {
            if (const HWND window = windowOf(rest)) {
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
        } else if (command == "terminate") {
            DWORD process = 0;
            if (const HWND window = windowOf(rest)) {
                GetWindowThreadProcessId(window, &process);
            }
            if (const HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, process)) {
                TerminateProcess(handle, 1);
                CloseHandle(handle);
            }
        } else if (command == "endsession") {
            const HWND window = windowOf(rest);
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                                &answer);
            print("queryendsession " + std::to_string(answer), {});
            SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                                nullptr);
            print("endsession", {});
        } else if (command == "move") {
            int left = 0;
            int top = 0;
            int consumed = 0;
            if (std::sscanf(rest.c_str(), "%d %d %n", &left, &top, &consumed) >= 2) {
                if (const HWND window = windowOf(rest.substr(static_cast<std::size_t>(consumed)))) {
                    SetWindowPos(window, nullptr, left, top, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--now") == 0) {
        print("now", keysDown());
        return 0;
    }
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

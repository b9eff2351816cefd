// Benchmark: what the calls around one keystroke cost under Wine, outside
// Tippomat. A press of the SendInput path looks at the foreground window
// (its thread, its keyboard layout, Caps Lock as that thread sees it, the
// modifier keys held) and then sends the key. Under Wine each of those looks
// is a request to the Wine server, one process that serves every Wine
// program of the session in turn; on Windows they are system calls that
// read the window manager's tables. This program makes the same calls, in
// the same order, at fixed due times, and compares two ways of ordering
// them, key after key in turn:
//   at due      every look at the due time, then SendInput
//   before due  the looks 3 ms before the due time, a spin on the clock to
//               it, then SendInput alone
// It prints, as Markdown tables, for each call how long it took (median,
// 99th percentile and largest, in microseconds), and for each way how late
// SendInput returned after the due time (ms): median, 99th percentile,
// largest, and how many keys it left more than 1, 5 and 10 ms late. Each key goes down at its due
// time and up 40 ms later, as Tippomat holds it.
//
// Usage: press_call_cost.exe [KEYS [PERIOD_MS]]   (default 400 keys, 200 ms)
// under Wine, with a window of another Wine program in the foreground
// (tests/win32/key_receiver.exe, clicked into); the key typed is 'b'.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../../tests/win32/test_window.h"

namespace {

using tippomat::win32_tests::nowMs;

constexpr double kPrepareMs = 3;
constexpr DWORD kHoldMs = 40;

// The calls of one press, in the order the press makes them.
enum Call : std::size_t {
    kForegroundWindow,
    kWindowThreadProcessId,
    kKeyboardLayout,
    kAttachThreadInput,
    kKeyState,
    kDetachThreadInput,
    kAsyncKeyState,
    kSetEvent,
    kSendInput,
    kIntegrityLevel,
    kCalls
};

constexpr std::array<const char*, kCalls> kCallNames{"GetForegroundWindow",
                                                     "GetWindowThreadProcessId",
                                                     "GetKeyboardLayout (other thread)",
                                                     "AttachThreadInput (attach)",
                                                     "GetKeyState (attached)",
                                                     "AttachThreadInput (detach)",
                                                     "GetAsyncKeyState (8 keys)",
                                                     "SetEvent (waking a waiter)",
                                                     "SendInput (one key down)",
                                                     "integrity level of the foreground process"};

struct Stats {
    double median, p99, largest;
};

Stats statsOf(std::vector<double> values) {
    if (values.empty()) {
        return {0, 0, 0};
    }
    std::sort(values.begin(), values.end());
    const auto at = [&values](double q) {
        return values[std::min(
            values.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99), values.back()};
}

INPUT keyInput(bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = 'B';
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW('B', MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// What the foreground window gives a press: its thread and what its thread
// sees.
struct Look {
    DWORD thread = 0;
    HKL layout = nullptr;
    bool capsLock = false;
    int modifiersDown = 0;
};

class Calls {
public:
    Calls() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        waiter_ = CreateThread(nullptr, 0, &Calls::waiter, event_, 0, nullptr);
    }
    ~Calls() {
        quit_ = true;
        SetEvent(event_);
        WaitForSingleObject(waiter_, INFINITE);
        CloseHandle(waiter_);
        CloseHandle(event_);
    }
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    // Times each call into `spent` (microseconds).
    Look look(std::vector<std::vector<double>>& spent) {
        Look look;
        double t = nowMs();
        const auto stamp = [&t, &spent](Call call) {
            const double now = nowMs();
            spent[call].push_back((now - t) * 1000);
            t = now;
        };
        // Three times, as the press asked for the foreground window's thread
        // (integrity check, layout, Caps Lock).
        for (int i = 0; i < 3; ++i) {
            const HWND foreground = GetForegroundWindow();
            stamp(kForegroundWindow);
            look.thread = GetWindowThreadProcessId(foreground, nullptr);
            stamp(kWindowThreadProcessId);
        }
        look.layout = GetKeyboardLayout(look.thread);
        stamp(kKeyboardLayout);
        const DWORD self = GetCurrentThreadId();
        const bool attached = AttachThreadInput(self, look.thread, TRUE) != FALSE;
        stamp(kAttachThreadInput);
        look.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
        stamp(kKeyState);
        if (attached) {
            AttachThreadInput(self, look.thread, FALSE);
        }
        stamp(kDetachThreadInput);
        for (const int vk : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU,
                             VK_LWIN, VK_RWIN}) {
            look.modifiersDown += (GetAsyncKeyState(vk) & 0x8000) != 0 ? 1 : 0;
        }
        stamp(kAsyncKeyState);
        // The release timer disabled: its waiter is woken.
        SetEvent(event_);
        stamp(kSetEvent);
        return look;
    }

    // The integrity level of the foreground window's process, read anew.
    static void integrityLevel(std::vector<std::vector<double>>& spent) {
        const double t = nowMs();
        DWORD process = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &process);
        if (HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)) {
            HANDLE token = nullptr;
            if (OpenProcessToken(handle, TOKEN_QUERY, &token) != FALSE) {
                std::array<BYTE, 256> buffer{};
                DWORD size = 0;
                GetTokenInformation(token, TokenIntegrityLevel, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &size);
                CloseHandle(token);
            }
            CloseHandle(handle);
        }
        spent[kIntegrityLevel].push_back((nowMs() - t) * 1000);
    }

private:
    // Wakes on the event and goes back to waiting, as a timer's waiter does.
    static DWORD WINAPI waiter(void* event) {
        while (!quit_) {
            WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
        }
        return 0;
    }

    HANDLE event_;
    HANDLE waiter_;
    static inline volatile bool quit_ = false;
};

void spinUntil(double ms) {
    while (nowMs() < ms) {
    }
}

void sleepUntil(double ms) {
    const double left = ms - nowMs();
    if (left > 1) {
        Sleep(static_cast<DWORD>(left));
    }
}

void printWay(const char* name, const std::vector<double>& late) {
    const Stats s = statsOf(late);
    const auto over = [&late](double ms) {
        return std::count_if(late.begin(), late.end(), [ms](double v) { return v > ms; });
    };
    std::printf("| %s | %zu | %.3f | %.3f | %.3f | %ld | %ld | %ld |\n", name, late.size(),
                s.median, s.p99, s.largest, static_cast<long>(over(1)), static_cast<long>(over(5)),
                static_cast<long>(over(10)));
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 400;
    const int period = argc > 2 ? std::atoi(argv[2]) : 200;
    Calls calls;
    std::vector<std::vector<double>> spent(kCalls);
    std::vector<double> lateAtDue;
    std::vector<double> lateBeforeDue;
    std::array<INPUT, 1> down{keyInput(false)};
    std::array<INPUT, 1> up{keyInput(true)};

    const double start = nowMs() + period;
    for (int k = 0; k < keys; ++k) {
        const double due = start + k * period;
        const bool before = k % 2 == 1;
        sleepUntil(due - kPrepareMs - 3);
        if (before) {
            spinUntil(due - kPrepareMs);
            calls.look(spent);
            spinUntil(due);
        } else {
            spinUntil(due);
            calls.look(spent);
        }
        const double sendStart = nowMs();
        SendInput(1, down.data(), sizeof(INPUT));
        const double sent = nowMs();
        spent[kSendInput].push_back((sent - sendStart) * 1000);
        (before ? lateBeforeDue : lateAtDue).push_back(sent - due);
        Sleep(kHoldMs);
        SendInput(1, up.data(), sizeof(INPUT));
        Calls::integrityLevel(spent);
    }

    std::printf("Each call, in microseconds (%d keys, %d ms apart):\n\n", keys, period);
    std::printf("| call | n | median | p99 | largest |\n|---|---:|---:|---:|---:|\n");
    for (std::size_t c = 0; c < kCalls; ++c) {
        const Stats s = statsOf(spent[c]);
        std::printf("| %s | %zu | %.1f | %.1f | %.1f |\n", kCallNames[c], spent[c].size(), s.median,
                    s.p99, s.largest);
    }
    std::printf("\nSendInput returned after the due time, in ms:\n\n");
    std::printf("| the looks | keys | median | p99 | largest | > 1 ms | > 5 ms | > 10 ms |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    printWay("at the due time", lateAtDue);
    printWay("3 ms before it", lateBeforeDue);
    return 0;
}

// tippomat-keyguard.exe, Tippomat's key guard (see key_guard.h): lets the
// keys Tippomat holds down go up when Tippomat cannot, because it has ended
// or because it is stopped past a key's release. It presses no key, ever:
// every input it sends is a key going up. No window, no message; it ends
// when Tippomat has ended and nothing it held is left down.
//
// Started by Tippomat only, with three handles it inherits:
//   tippomat-keyguard SECTION EVENT PROCESS
// the shared record (KeyGuardRecord), the event that wakes the guard, and
// Tippomat's process.

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <vector>

#include "windows/input_tags.h"
#include "windows/integrity_level.h"
#include "windows/key_guard_record.h"

namespace {

using tippomat::win32::GuardedKey;
using tippomat::win32::InputTags;
using tippomat::win32::KeyGuardRecord;

// While keys come, the record is read this often, so that a hold begun
// without waking the guard is seen well before its deadline.
constexpr DWORD kWatchMs = 100;
// After this long without a key, the guard waits until Tippomat wakes it.
constexpr std::int64_t kQuietMs = 2000;
// Keys that cannot arrive yet are tried again this often.
constexpr DWORD kRetryMs = 50;

std::int64_t now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

std::int64_t ticksPerMs() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart / 1000;
}

// The keys go up, from this process, tagged as the guard's: true when they
// arrived, false when they cannot yet: the foreground window belongs to a
// program at a higher integrity level, where Windows drops them without a
// sign, or Windows takes no input (a locked session, the secure desktop).
bool letUp(const std::vector<GuardedKey>& keys, const InputTags& tags) {
    using tippomat::win32::integrityLevelOf;
    using tippomat::win32::integrityLevelOfWindow;
    if (!tippomat::win32::privilegeProblem(integrityLevelOfWindow(GetForegroundWindow()),
                                           integrityLevelOf(GetCurrentProcess()))
             .empty()) {
        return false;
    }
    std::vector<INPUT> inputs;
    for (const GuardedKey& key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key.vk;
        input.ki.wScan = key.scan;
        input.ki.dwFlags = key.flags | KEYEVENTF_KEYUP;  // up, whatever the record says
        input.ki.dwExtraInfo = tags.guard;
        inputs.push_back(input);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
}

class Guard {
public:
    Guard(KeyGuardRecord& record, HANDLE wake, HANDLE tippomat)
        : record_(record),
          wake_(wake),
          tippomat_(tippomat),
          tags_(InputTags::ofProcess(GetProcessId(tippomat))),
          ticksPerMs_(ticksPerMs()),
          lastChange_(now()) {}

    // Until Tippomat has ended.
    void watch() {
        while (waitFor(nextLook())) {
        }
    }

    // Tippomat has ended: what it left down goes up, as soon as it can
    // arrive.
    void leftBehind() {
        const KeyGuardRecord::Snapshot left = record_.readLeftBehind();
        if (left.keys.empty() || letUpFor_ == left.presses) {
            return;
        }
        while (!letUp(left.keys, tags_)) {
            Sleep(kRetryMs);
        }
    }

private:
    // Reads the record, lets keys up whose deadline has passed, and answers
    // how long to wait before the next look.
    DWORD nextLook() {
        const std::optional<KeyGuardRecord::Snapshot> snapshot = record_.read();
        if (!snapshot) {
            return 10;  // a write under way
        }
        const std::int64_t at = now();
        if (snapshot->presses != lastPresses_) {
            lastPresses_ = snapshot->presses;
            lastChange_ = at;
        }
        if (!snapshot->keys.empty() && letUpFor_ != snapshot->presses) {
            if (at < snapshot->deadline) {
                return static_cast<DWORD>((snapshot->deadline - at) / ticksPerMs_ + 1);
            }
            // Tippomat is late with this release: the guard lets the keys up
            // (again and again until they arrive, or until Tippomat has
            // released them or pressed the next).
            if (!letUp(snapshot->keys, tags_)) {
                return kRetryMs;
            }
            letUpFor_ = snapshot->presses;
        }
        if (at - lastChange_ < kQuietMs * ticksPerMs_) {
            return kWatchMs;
        }
        // Quiet: wait to be woken by the next hold, unless it has just begun.
        record_.guardSleeps.store(1);
        const std::optional<KeyGuardRecord::Snapshot> again = record_.read();
        if (!again || again->presses != lastPresses_) {
            record_.guardSleeps.store(0);
            return 0;
        }
        return INFINITE;
    }

    // False once Tippomat has ended.
    [[nodiscard]] bool waitFor(DWORD ms) const {
        const HANDLE handles[] = {tippomat_, wake_};
        const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, ms);
        return woken != WAIT_OBJECT_0 && woken != WAIT_FAILED;
    }

    KeyGuardRecord& record_;
    HANDLE wake_;
    HANDLE tippomat_;
    const InputTags tags_;
    const std::int64_t ticksPerMs_;
    std::uint32_t lastPresses_ = 0;
    std::int64_t lastChange_;
    std::optional<std::uint32_t> letUpFor_;  // the hold the guard let up last
};

// The next handle of the command line; none when there is none.
std::optional<HANDLE> nextHandle(const wchar_t*& text) {
    wchar_t* end = nullptr;
    const unsigned long long value = std::wcstoull(text, &end, 10);
    if (end == text || value == 0) {
        return std::nullopt;
    }
    text = end;
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR commandLine,
                    int /*showCommand*/) {
    const wchar_t* text = commandLine;
    const std::optional<HANDLE> section = nextHandle(text);
    const std::optional<HANDLE> wake = nextHandle(text);
    const std::optional<HANDLE> tippomat = nextHandle(text);
    if (!section || !wake || !tippomat) {
        return 2;  // not started by Tippomat
    }
    void* view = MapViewOfFile(*section, FILE_MAP_WRITE, 0, 0, sizeof(KeyGuardRecord));
    if (view == nullptr) {
        return 1;
    }
    // Ahead of ordinary programs, so that a machine too busy to run Tippomat
    // still runs its guard.
    SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    Guard guard(*static_cast<KeyGuardRecord*>(view), *wake, *tippomat);
    guard.watch();
    guard.leftBehind();
    UnmapViewOfFile(view);
    return 0;
}

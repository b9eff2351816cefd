#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "windows/key_guard_record.h"
#include "windows/owned_handles.h"

namespace tippomat::win32 {

// The file name of the key guard's program, beside tippomat.exe.
inline constexpr wchar_t kKeyGuardProgram[] = L"tippomat-keyguard.exe";

// Tippomat's side of its key guard: a small program of its own
// (keyguard_main.cpp) that lets Tippomat's keys up when Tippomat cannot,
// because it ended without letting them up (a crash, TerminateProcess,
// "taskkill /f") or because it is stopped past a key's release (its threads
// suspended, a debugger, a machine too busy to run it). It only ever lets
// keys up, never presses one.
//
// Tippomat starts it at the first Start and tells it of each key through a
// record in shared memory (KeyGuardRecord): the keys that go down and when
// they must be up, written before the press, cleared once the release went
// in. The guard waits on Tippomat's process and on an event, and lets the
// keys up with SendInput from its own process when Tippomat is gone or the
// deadline has passed. Telling it costs a few stores into memory per key and
// now and then an event set after the press; nothing waits for the guard.
class KeyGuard {
public:
    KeyGuard() = default;
    // The guard sees this process end and ends too.
    ~KeyGuard();
    KeyGuard(const KeyGuard&) = delete;
    KeyGuard& operator=(const KeyGuard&) = delete;

    // Starts the guard unless it runs (it is started again after it ended);
    // false when it cannot be started: the keys then go without a guard.
    bool start();

    // Before the keys go down: their releases (inputs with KEYEVENTF_KEYUP;
    // any other input is left out). Nothing while no guard was ever started.
    void hold(std::span<const INPUT> ups);
    // Their release went in.
    void clear();
    // After a key went in: wakes the guard if it waits without a deadline.
    void nudge();

private:
    bool launch();

    OwnedHandle section_;
    OwnedHandle wake_;
    OwnedHandle guardProcess_;
    KeyGuardRecord* record_ = nullptr;  // the section's view
    std::int64_t ticksPerMs_ = 0;       // of the performance counter
};

}  // namespace tippomat::win32

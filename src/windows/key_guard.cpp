#include "windows/key_guard.h"

#include <new>
#include <string>
#include <vector>

#include "schedule/key_hold.h"

namespace tippomat::win32 {
namespace {

// A handle the guard inherits: a copy of `handle` with these rights.
HANDLE inheritable(HANDLE handle, DWORD access) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE, 0) ==
        FALSE) {
        return nullptr;
    }
    return copy;
}

// The guard's program, in the folder of this one.
std::wstring guardPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + kKeyGuardProgram;
}

}  // namespace

KeyGuard::~KeyGuard() {
    if (record_ != nullptr) {
        UnmapViewOfFile(record_);
    }
}

bool KeyGuard::start() {
    if (guardProcess_ != nullptr && WaitForSingleObject(guardProcess_.get(), 0) == WAIT_TIMEOUT) {
        return true;
    }
    guardProcess_.reset();
    if (record_ == nullptr) {
        section_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(KeyGuardRecord), nullptr));
        wake_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (section_ == nullptr || wake_ == nullptr) {
            return false;
        }
        void* view = MapViewOfFile(section_.get(), FILE_MAP_WRITE, 0, 0, sizeof(KeyGuardRecord));
        if (view == nullptr) {
            return false;
        }
        record_ = new (view) KeyGuardRecord;
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        ticksPerMs_ = frequency.QuadPart / 1000;
    }
    return launch();
}

bool KeyGuard::launch() {
    const std::wstring path = guardPath();
    // Exactly these three handles go to the guard: this process, to wait on
    // it; the record; the event that wakes it.
    const OwnedHandle self(
        inheritable(GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION));
    const OwnedHandle section(inheritable(section_.get(), FILE_MAP_WRITE | FILE_MAP_READ));
    const OwnedHandle wake(inheritable(wake_.get(), SYNCHRONIZE));
    if (path.empty() || self == nullptr || section == nullptr || wake == nullptr) {
        return false;
    }
    const auto number = [](const OwnedHandle& handle) {
        return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle.get()));
    };
    std::wstring commandLine =
        L"\"" + path + L"\" " + number(section) + L" " + number(wake) + L" " + number(self);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // Out of a job that Tippomat may run in, where the job allows it, so
    // that ending the job's other processes leaves the guard.
    for (const DWORD flags : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
        if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           flags | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                           &process) != FALSE) {
            CloseHandle(process.hThread);
            guardProcess_.reset(process.hProcess);
            return true;
        }
    }
    return false;
}

void KeyGuard::hold(std::span<const INPUT> ups) {
    if (record_ == nullptr) {
        return;
    }
    std::vector<GuardedKey> keys;
    for (const INPUT& input : ups) {
        if (input.type == INPUT_KEYBOARD && (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0) {
            keys.push_back({input.ki.wVk, input.ki.wScan, input.ki.dwFlags});
        }
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    record_->hold(keys, now.QuadPart + (kKeyHoldMs + kGuardMarginMs) * ticksPerMs_);
}

void KeyGuard::clear() {
    if (record_ != nullptr) {
        record_->clear();
    }
}

void KeyGuard::nudge() {
    if (record_ != nullptr && record_->guardSleeps.exchange(0) != 0) {
        SetEvent(wake_.get());
    }
}

}  // namespace tippomat::win32

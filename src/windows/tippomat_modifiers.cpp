#include "windows/tippomat_modifiers.h"

namespace tippomat::win32 {
namespace {

constexpr wchar_t kSectionName[] = L"Local\\Tippomat.Modifiers";

constexpr std::array<WORD, 8> kModifierKeys{VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                                            VK_LMENU,  VK_RMENU,  VK_LWIN,     VK_RWIN};

std::uint32_t bitOf(WORD vk) {
    for (std::size_t i = 0; i < kModifierKeys.size(); ++i) {
        if (kModifierKeys[i] == vk) return 1U << i;
    }
    return 0;
}

std::int64_t now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// A process that cannot be opened for lack of rights runs.
bool running(DWORD process) {
    const OwnedHandle handle(OpenProcess(SYNCHRONIZE, FALSE, process));
    if (handle == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    return WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

TippomatModifiers::TippomatModifiers() {
    section_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(Table), kSectionName));
    if (section_ == nullptr) {
        return;
    }
    // Made zeroed: every entry free.
    table_ =
        static_cast<Table*>(MapViewOfFile(section_.get(), FILE_MAP_WRITE, 0, 0, sizeof(Table)));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerMs_ = frequency.QuadPart / 1000;
}

TippomatModifiers::~TippomatModifiers() {
    if (own_ != nullptr) {
        own_->keys.store(0);
        own_->process.store(0);
    }
    if (table_ != nullptr) {
        UnmapViewOfFile(table_);
    }
}

TippomatModifiers::Entry* TippomatModifiers::own() {
    if (own_ != nullptr || table_ == nullptr) {
        return own_;
    }
    const DWORD self = GetCurrentProcessId();
    // A free entry, else one of a process that has ended.
    for (const bool reclaim : {false, true}) {
        for (Entry& entry : *table_) {
            std::uint32_t was = entry.process.load();
            if ((was == 0 || (reclaim && !running(was))) &&
                entry.process.compare_exchange_strong(was, self)) {
                entry.keys.store(0);
                own_ = &entry;
                return own_;
            }
        }
    }
    return nullptr;
}

void TippomatModifiers::holding(std::span<const INPUT> ups) {
    Entry* entry = own();
    if (entry == nullptr) {
        return;
    }
    if (ups.empty()) {
        entry->releasedAt.store(now());
        return;
    }
    std::uint32_t keys = 0;
    for (const INPUT& input : ups) {
        keys |= bitOf(input.ki.wVk);
    }
    entry->heldSince.store(now());
    entry->releasedAt.store(0);
    entry->keys.store(keys);
}

bool TippomatModifiers::heldByAnother(WORD vk) {
    const std::uint32_t bit = bitOf(vk);
    if (table_ == nullptr || bit == 0) {
        return false;
    }
    const DWORD self = GetCurrentProcessId();
    const std::int64_t at = now();
    for (Entry& entry : *table_) {
        std::uint32_t process = entry.process.load();
        if (process == 0 || process == self || (entry.keys.load() & bit) == 0) {
            continue;
        }
        const std::int64_t releasedAt = entry.releasedAt.load();
        if (releasedAt != 0 && at - releasedAt > kReleaseSettleMs * ticksPerMs_) {
            continue;
        }
        if (at - entry.heldSince.load() > kLookAtProcessMs * ticksPerMs_ && !running(process)) {
            entry.process.compare_exchange_strong(process, 0);  // it ended during a hold
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace tippomat::win32

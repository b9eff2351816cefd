#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tippomat::win32 {

// A key that must go up, as SendInput takes it (KEYBDINPUT's fields; the
// flags hold KEYEVENTF_KEYUP).
struct GuardedKey {
    WORD vk;
    WORD scan;
    DWORD flags;
};

// How long after a key's press its guard lets it up when Tippomat has not:
// the longest hold (schedule/key_hold.h), and a margin for a Tippomat that is
// merely late (a busy machine) rather than stopped.
inline constexpr std::int64_t kGuardMarginMs = 200;

// What Tippomat and its key guard share, in a section of memory that both
// map: Tippomat writes, the guard reads (see key_guard.h). Writing costs a
// few stores and never waits for the guard, whatever the guard is doing; the
// guard always reads the latest state, never a backlog.
//
// The keys and their deadline are written as one record under a version
// count that is odd while a write is under way; a reader that sees it change
// reads again.
class KeyGuardRecord {
public:
    static constexpr std::size_t kMaxKeys = 8;

    struct Snapshot {
        std::uint32_t presses = 0;  // holds begun so far
        std::int64_t deadline = 0;  // performance counter: up by then
        std::vector<GuardedKey> keys;
    };

    // Tippomat: these keys go down now, and must be up by `deadline` (on
    // the performance counter). Keys beyond kMaxKeys are left out.
    void hold(std::span<const GuardedKey> keys, std::int64_t deadline) {
        begin();
        presses_.fetch_add(1);
        deadline_.store(deadline);
        const std::size_t count = std::min(keys.size(), kMaxKeys);
        for (std::size_t i = 0; i < count; ++i) {
            keys_[i].store(pack(keys[i]));
        }
        count_.store(static_cast<std::uint32_t>(count));
        end();
    }

    // Tippomat: its keys are up.
    void clear() {
        begin();
        count_.store(0);
        end();
    }

    // The guard: the record as last written; none while a write is under way.
    [[nodiscard]] std::optional<Snapshot> read() const {
        const std::uint32_t before = version_.load();
        Snapshot snapshot = readFields();
        if ((before & 1U) != 0 || version_.load() != before) {
            return std::nullopt;
        }
        return snapshot;
    }

    // The guard, once Tippomat is gone: what is there, also when Tippomat
    // was stopped in the middle of a write (it then wrote keys about to go
    // down, or none; letting them up does no harm).
    [[nodiscard]] Snapshot readLeftBehind() const { return readFields(); }

    // The guard sets it before it waits without a deadline; Tippomat takes
    // it back after a press and then wakes the guard (the event beside the
    // record), so the guard learns of the hold and its deadline. While the
    // guard waits with a deadline of its own, it reads the record then, and
    // Tippomat wakes nobody.
    std::atomic<std::uint32_t> guardSleeps{0};

private:
    static std::uint64_t pack(const GuardedKey& key) {
        return std::uint64_t{key.vk} | (std::uint64_t{key.scan} << 16) |
               (std::uint64_t{key.flags} << 32);
    }
    static GuardedKey unpack(std::uint64_t bits) {
        return {static_cast<WORD>(bits & 0xFFFF), static_cast<WORD>((bits >> 16) & 0xFFFF),
                static_cast<DWORD>(bits >> 32)};
    }

    void begin() { version_.fetch_add(1); }
    void end() { version_.fetch_add(1); }

    [[nodiscard]] Snapshot readFields() const {
        Snapshot snapshot;
        snapshot.presses = presses_.load();
        snapshot.deadline = deadline_.load();
        const std::size_t count = std::min<std::size_t>(count_.load(), kMaxKeys);
        for (std::size_t i = 0; i < count; ++i) {
            snapshot.keys.push_back(unpack(keys_[i].load()));
        }
        return snapshot;
    }

    std::atomic<std::uint32_t> version_{0};
    std::atomic<std::uint32_t> presses_{0};
    std::atomic<std::int64_t> deadline_{0};
    std::atomic<std::uint32_t> count_{0};
    std::array<std::atomic<std::uint64_t>, kMaxKeys> keys_{};
};

// Two processes reach the same record through their own mappings: only
// atomics that need no lock of this process's own work there.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

}  // namespace tippomat::win32

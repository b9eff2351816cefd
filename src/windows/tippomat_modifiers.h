#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "windows/owned_handles.h"

namespace tippomat::win32 {

// The modifier keys that the Tippomats of this session hold for their
// characters (Shift for a capital, Ctrl and Alt for AltGr), in a small
// section of memory every Tippomat maps ("Local\Tippomat.Modifiers"). With
// two Tippomats typing two keys, one finds the other's Shift down as if the
// user held it: told that it is another Tippomat's, it lets it up for its
// own key like any held key but never presses it again, since letting it
// go is the other's business; pressed again after the other had let it go,
// it would stay down for good.
//
// A Tippomat's entry counts from just before its press until a moment after
// its release went in (kReleaseSettleMs: the release may still be on its
// way through the keyboard hooks), and not at all once its process has
// ended (looked at only for an entry held longer than kLookAtProcessMs, so
// that a look costs nothing in the common case).
class TippomatModifiers {
public:
    // Opens the section (made by the first Tippomat of the session); where
    // it cannot be opened, no other Tippomat's keys are known.
    TippomatModifiers();
    ~TippomatModifiers();
    TippomatModifiers(const TippomatModifiers&) = delete;
    TippomatModifiers& operator=(const TippomatModifiers&) = delete;

    // This Tippomat's keys about to go down, as their releases (the
    // modifier keys among them count); an empty list: their release went in.
    void holding(std::span<const INPUT> ups);
    // Whether another Tippomat holds this modifier key (VK_LSHIFT, ...).
    [[nodiscard]] bool heldByAnother(WORD vk);

    static constexpr std::int64_t kReleaseSettleMs = 100;
    static constexpr std::int64_t kLookAtProcessMs = 1000;

private:
    // Times on the performance counter, which all processes share.
    struct Entry {
        std::atomic<std::uint32_t> process;    // 0: free
        std::atomic<std::uint32_t> keys;       // a bit per modifier key
        std::atomic<std::int64_t> heldSince;   // the press
        std::atomic<std::int64_t> releasedAt;  // 0 while held
    };
    static constexpr std::size_t kEntries = 64;
    using Table = std::array<Entry, kEntries>;

    Entry* own();

    OwnedHandle section_;
    Table* table_ = nullptr;
    Entry* own_ = nullptr;
    std::int64_t ticksPerMs_ = 1;
};

}  // namespace tippomat::win32

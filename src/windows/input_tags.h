#pragma once

#include <windows.h>

#include <cstdint>

namespace tippomat::win32 {

// What the inputs of one Tippomat process carry in dwExtraInfo, so that its
// keyboard hook knows them from the user's keys and from the keys of another
// Tippomat running beside it (two instances typing two keys): each process
// has tags of its own, made from its process id, and a hook takes only its
// own process's tags for its own.
struct InputTags {
    ULONG_PTR injector;    // its keys, and what it lets up around them
    ULONG_PTR pressAgain;  // a user's modifier key pressed again after a key
    ULONG_PTR guard;       // its key guard letting its keys up

    // "Tip" in the high bits, the process id below, the kind in the low byte.
    [[nodiscard]] static constexpr InputTags ofProcess(DWORD processId) {
        const ULONG_PTR base = kTippomat | (static_cast<ULONG_PTR>(processId) << 8);
        return {base | 1, base | 2, base | 3};
    }

    // Sent by a Tippomat, this one or another.
    [[nodiscard]] static constexpr bool fromTippomat(ULONG_PTR extraInfo) {
        return (extraInfo & kTippomatMask) == kTippomat;
    }

private:
    static constexpr ULONG_PTR kTippomatMask = ULONG_PTR{0xFFFF} << 48;
    static constexpr ULONG_PTR kTippomat = ULONG_PTR{0x5469} << 48;
};

static_assert(sizeof(ULONG_PTR) == 8, "the tags need 64 bits");
static_assert(InputTags::ofProcess(4).injector != InputTags::ofProcess(8).injector);
static_assert(InputTags::fromTippomat(InputTags::ofProcess(0xFFFFFFFC).guard));
static_assert(!InputTags::fromTippomat(0));

}  // namespace tippomat::win32

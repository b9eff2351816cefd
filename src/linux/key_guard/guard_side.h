#pragma once

#include <cstdint>

#include "linux/key_guard/key_guard_messages.h"

namespace tippomat::keyguard {

// The guard's end of the link (file descriptor kKeyGuardFd), for each side
// of tippomat-keyguard.

inline constexpr std::int64_t kNsPerMs = 1'000'000;

// CLOCK_MONOTONIC in ns, the clock of the messages' dueNs.
[[nodiscard]] std::int64_t monotonicNs();
// Sleeps until that moment of CLOCK_MONOTONIC.
void sleepUntil(std::int64_t ns);

struct Received {
    enum class State {
        Message,  // `message` came (with `fd`, its file, or -1)
        Nothing,  // nothing is waiting
        End,      // Tippomat is gone
    };
    State state = State::Nothing;
    KeyGuardMessage message;
    int fd = -1;  // the receiver's to close
};
// Takes the next message waiting on the link, without waiting.
[[nodiscard]] Received receive();

// Tells Tippomat that the guard is set up (kReady), or that it hangs up
// Tippomat's bus connection (kHungUp).
void sayReady();
void sayHungUp();

// Neither stops nor ends the guard: SIGTTOU (in a process group of its own
// it is a background job of Tippomat's terminal, and a line it writes there
// must not stop it) and SIGPIPE (a lost connection is told by the call that
// fails).
void ignoreTerminalSignals();

}  // namespace tippomat::keyguard

#pragma once

#include <chrono>
#include <memory>

struct wl_display;

namespace tippomat::wayland {

// A client connection to a Wayland compositor on which no call waits past a
// deadline of the caller's: a compositor that stops reading or answering
// cannot hold the thread that talks to it.
//
// Ending the connection never flushes it: what the compositor has not taken
// by then is dropped, also what waits in the socket unread (the compositor
// sees the connection hang up before it reads on).
class BoundedConnection {
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome {
        Done,
        Broken,    // the connection failed or the compositor ended it
        TimedOut,  // the deadline passed first
    };

    struct Connecting {
        Outcome outcome = Outcome::Broken;              // Broken: no compositor listens
        std::unique_ptr<BoundedConnection> connection;  // set when Done
    };

    // Connects to the compositor that WAYLAND_SOCKET or WAYLAND_DISPLAY name
    // (the default "wayland-0" in XDG_RUNTIME_DIR), as libwayland does.
    static Connecting connect(Clock::time_point deadline);

    ~BoundedConnection();
    BoundedConnection(const BoundedConnection&) = delete;
    BoundedConnection& operator=(const BoundedConnection&) = delete;

    [[nodiscard]] wl_display* display() const { return display_; }
    [[nodiscard]] int fd() const;

    // Sends every request queued; on a full socket waits for the compositor
    // to read, up to the deadline.
    Outcome flush(Clock::time_point deadline);
    // Sends every request queued and dispatches events until the compositor
    // has handled them all.
    Outcome roundtrip(Clock::time_point deadline);
    // Reads and dispatches what the compositor has sent, without waiting.
    void readArrived();

    // The connection failed or the compositor ended it (a protocol error
    // included).
    [[nodiscard]] bool broken() const;

private:
    explicit BoundedConnection(wl_display* display) : display_(display) {}
    // Waits for `events` on the socket up to the deadline: false when it
    // passed first.
    [[nodiscard]] bool await(short events, Clock::time_point deadline) const;

    wl_display* display_;
};

}  // namespace tippomat::wayland

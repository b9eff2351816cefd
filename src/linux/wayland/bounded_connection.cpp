#include "linux/wayland/bounded_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace tippomat::wayland {
namespace {

// The socket path libwayland connects to for WAYLAND_DISPLAY; empty when
// there is none (no runtime folder for a relative name).
std::string socketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        name = "wayland-0";
    }
    if (name[0] == '/') {
        return name;
    }
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || *folder == '\0') {
        return {};
    }
    return std::string(folder) + "/" + name;
}

void answer(void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
    *static_cast<bool*>(data) = true;
}
constexpr wl_callback_listener answerListener{.done = &answer};

}  // namespace

BoundedConnection::Connecting BoundedConnection::connect(Clock::time_point deadline) {
    const char* handedOver = std::getenv("WAYLAND_SOCKET");
    if (handedOver != nullptr && *handedOver != '\0') {
        // A socket connected already, by whoever started the program.
        wl_display* display = wl_display_connect(nullptr);
        if (display == nullptr) {
            return {};
        }
        return {Outcome::Done, std::unique_ptr<BoundedConnection>(new BoundedConnection(display))};
    }
    const std::string path = socketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return {};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return {};
    }
    // A compositor that does not accept: its queue of connections is full,
    // and a Unix socket cannot be waited on for that; the connect is tried
    // again until the deadline.
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN || Clock::now() >= deadline) {
            const Outcome outcome = errno == EAGAIN ? Outcome::TimedOut : Outcome::Broken;
            ::close(fd);
            return {outcome, nullptr};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The display takes the socket over, also when it fails.
    wl_display* display = wl_display_connect_to_fd(fd);
    if (display == nullptr) {
        return {};
    }
    return {Outcome::Done, std::unique_ptr<BoundedConnection>(new BoundedConnection(display))};
}

BoundedConnection::~BoundedConnection() {
    // No flush: what is not out by now stays out.
    wl_display_disconnect(display_);
}

int BoundedConnection::fd() const { return wl_display_get_fd(display_); }

bool BoundedConnection::broken() const { return wl_display_get_error(display_) != 0; }

bool BoundedConnection::await(short events, Clock::time_point deadline) const {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd socket{.fd = fd(), .events = events, .revents = 0};
        const int ready =
            ::poll(&socket, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

BoundedConnection::Outcome BoundedConnection::flush(Clock::time_point deadline) {
    for (;;) {
        if (broken()) {
            return Outcome::Broken;
        }
        if (wl_display_flush(display_) >= 0) {
            return Outcome::Done;
        }
        if (errno != EAGAIN) {
            return Outcome::Broken;
        }
        // Full: the compositor has not read what went before.
        if (!await(POLLOUT, deadline)) {
            return Outcome::TimedOut;
        }
    }
}

BoundedConnection::Outcome BoundedConnection::roundtrip(Clock::time_point deadline) {
    bool answered = false;
    wl_callback* sync = wl_display_sync(display_);
    wl_callback_add_listener(sync, &answerListener, &answered);
    Outcome outcome = Outcome::Done;
    while (!answered) {
        if (outcome = flush(deadline); outcome != Outcome::Done) {
            break;
        }
        while (wl_display_prepare_read(display_) != 0) {
            wl_display_dispatch_pending(display_);
        }
        if (answered) {
            wl_display_cancel_read(display_);
            break;
        }
        if (!await(POLLIN, deadline)) {
            wl_display_cancel_read(display_);
            outcome = Outcome::TimedOut;
            break;
        }
        if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
            outcome = Outcome::Broken;
            break;
        }
    }
    // An answer that comes later finds the callback gone and is ignored.
    wl_callback_destroy(sync);
    return outcome;
}

void BoundedConnection::readArrived() {
    if (broken()) {
        return;
    }
    while (wl_display_prepare_read(display_) != 0) {
        wl_display_dispatch_pending(display_);
    }
    pollfd readable{.fd = fd(), .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, 0) > 0) {
        wl_display_read_events(display_);
    } else {
        wl_display_cancel_read(display_);
    }
    wl_display_dispatch_pending(display_);
}

}  // namespace tippomat::wayland

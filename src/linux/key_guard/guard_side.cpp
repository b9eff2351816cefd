#include "linux/key_guard/guard_side.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace tippomat::keyguard {

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000 * kNsPerMs + now.tv_nsec;
}

void sleepUntil(std::int64_t ns) {
    const timespec until{static_cast<time_t>(ns / (1'000 * kNsPerMs)),
                         static_cast<long>(ns % (1'000 * kNsPerMs))};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

Received receive() {
    Received received;
    for (;;) {
        iovec part{&received.message, sizeof received.message};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
        msghdr packet{};
        packet.msg_iov = &part;
        packet.msg_iovlen = 1;
        packet.msg_control = control.data();
        packet.msg_controllen = control.size();
        const ssize_t got = recvmsg(kKeyGuardFd, &packet, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            received.state = Received::State::Nothing;
            return received;
        }
        if (got <= 0) {
            received.state = Received::State::End;
            return received;
        }
        int fd = -1;
        for (cmsghdr* header = CMSG_FIRSTHDR(&packet); header != nullptr;
             header = CMSG_NXTHDR(&packet, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
                header->cmsg_len >= CMSG_LEN(sizeof(int))) {
                if (fd >= 0) {
                    close(fd);
                }
                std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            }
        }
        if (got != static_cast<ssize_t>(sizeof received.message)) {
            if (fd >= 0) {
                close(fd);
            }
            continue;  // not a message of this program's
        }
        received.state = Received::State::Message;
        received.fd = fd;
        return received;
    }
}

namespace {
void say(char word) { static_cast<void>(send(kKeyGuardFd, &word, 1, MSG_DONTWAIT | MSG_NOSIGNAL)); }
}  // namespace

void sayReady() { say(kReady); }
void sayHungUp() { say(kHungUp); }

void ignoreTerminalSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
}

}  // namespace tippomat::keyguard

#include "linux/key_guard/key_guard_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace tippomat::keyguard {
namespace {

// Where the package installs the guard, relative to this program's folder
// (set by the build from the install folders).
#ifndef TIPPOMAT_KEY_GUARD_DIR
#define TIPPOMAT_KEY_GUARD_DIR "../libexec/tippomat"
#endif

// How long the end of the link waits for the guard to exit.
constexpr auto kExitWait = std::chrono::seconds(1);

void warn(const std::string& text) { std::fprintf(stderr, "tippomat: %s\n", text.c_str()); }

// The guard program, or an empty path when it is nowhere.
std::filesystem::path findProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    for (const std::filesystem::path& folder :
         {self.parent_path(), self.parent_path() / TIPPOMAT_KEY_GUARD_DIR}) {
        const std::filesystem::path program = (folder / kKeyGuardProgram).lexically_normal();
        if (access(program.c_str(), X_OK) == 0) {
            return program;
        }
    }
    return {};
}

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// posix_spawn's settings, released with it.
struct SpawnSettings {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

}  // namespace

KeyGuardLink::~KeyGuardLink() {
    if (socket_ >= 0) {
        close(socket_);  // the guard's end of file: it lets up what is down and exits
        socket_ = -1;
    }
    if (pid_ <= 0) {
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kExitWait;
    while (waitpid(pid_, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Still running: left to the init process, which reaps it when it ends.
}

bool KeyGuardLink::running() {
    if (socket_ < 0) {
        return false;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        close(socket_);
        socket_ = -1;
        pid_ = -1;
        warn(std::string(kKeyGuardProgram) + " has ended; it is started again");
        return false;
    }
    return true;
}

bool KeyGuardLink::start(const std::vector<std::string>& arguments) {
    if (running()) {
        return true;
    }
    if (unavailable_) {
        return false;
    }
    if (pid_ > 0) {
        waitpid(pid_, nullptr, 0);  // one that has gone: it closed the link as it exited
        pid_ = -1;
    }
    const std::filesystem::path program = findProgram();
    if (program.empty()) {
        unavailable_ = true;
        warn(std::string(kKeyGuardProgram) +
             " not found: a key held when Tippomat is killed or stopped stays down");
        return false;
    }
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        warn(std::string("no link to ") + kKeyGuardProgram + ": " + std::strerror(errno));
        return false;
    }
    SpawnSettings settings;
    // Only the link goes with it (dup2 onto its number also when it has that
    // number already, which clears close-on-exec), no input, no output but
    // its messages.
    posix_spawn_file_actions_adddup2(&settings.actions, ends[1], kKeyGuardFd);
    posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&settings.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&settings.actions, kKeyGuardFd + 1);
    // Its own process group; every signal at its default and none blocked,
    // whatever this program does with them.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                       POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&settings.attributes, 0);
    posix_spawnattr_setsigmask(&settings.attributes, &none);
    posix_spawnattr_setsigdefault(&settings.attributes, &all);

    std::string path = program.string();
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{path.data()};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &settings.actions, &settings.attributes,
                                   argv.data(), environ);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        unavailable_ = true;
        warn(path + " does not start: " + std::strerror(failed) +
             "; a key held when Tippomat is killed or stopped stays down");
        return false;
    }
    socket_ = ends[0];
    pid_ = pid;
    return true;
}

bool KeyGuardLink::awaitReady(std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (socket_ >= 0) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd link{socket_, POLLIN, 0};
        const int seen = poll(&link, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (seen < 0 && errno == EINTR) {
            continue;
        }
        if (seen <= 0) {
            break;  // not in time
        }
        char word = 0;
        const ssize_t got = recv(socket_, &word, 1, MSG_DONTWAIT);
        if (got == 1 && word == kReady) {
            return true;
        }
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            lost();  // it ended while setting itself up: it said why on stderr
            return false;
        }
    }
    if (socket_ >= 0) {
        warn(std::string(kKeyGuardProgram) + " was not ready in time; the keys go without it");
        close(socket_);  // its end of file: it exits
        socket_ = -1;
        unavailable_ = true;
    }
    return false;
}

void KeyGuardLink::pressed(std::span<const Key> keys, std::int32_t holdMs) {
    KeyGuardMessage message;
    message.kind = KeyGuardMessage::Kind::Down;
    message.count = static_cast<std::uint8_t>(std::min(keys.size(), message.keys.size()));
    std::copy_n(keys.begin(), message.count, message.keys.begin());
    message.dueNs = monotonicNs() + std::int64_t{holdMs} * 1'000'000;
    send(message);
}

void KeyGuardLink::released() {
    KeyGuardMessage message;
    message.kind = KeyGuardMessage::Kind::Up;
    send(message);
}

void KeyGuardLink::lending(Key key) {
    KeyGuardMessage message;
    message.kind = KeyGuardMessage::Kind::Lending;
    message.count = 1;
    message.keys[0] = key;
    send(message);
}

void KeyGuardLink::givenBack() {
    KeyGuardMessage message;
    message.kind = KeyGuardMessage::Kind::GivenBack;
    send(message);
}

void KeyGuardLink::keymap(int fd) {
    KeyGuardMessage message;
    message.kind = KeyGuardMessage::Kind::Keymap;
    send(message, fd);
}

bool KeyGuardLink::hungUp() {
    bool said = false;
    char word = 0;
    while (socket_ >= 0 && recv(socket_, &word, 1, MSG_DONTWAIT) == 1) {
        said = said || word == kHungUp;
    }
    return said;
}

void KeyGuardLink::busConnection(int fd) {
    KeyGuardMessage message;
    message.kind = KeyGuardMessage::Kind::Bus;
    send(message, fd);
}

void KeyGuardLink::send(const KeyGuardMessage& message, int fd) {
    if (socket_ < 0) {
        return;
    }
    iovec part{const_cast<KeyGuardMessage*>(&message), sizeof message};
    msghdr packet{};
    packet.msg_iov = &part;
    packet.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    if (fd >= 0) {
        packet.msg_control = control.data();
        packet.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&packet);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    // A full link (the guard not reading, itself stopped) drops the message;
    // a closed one means the guard has gone. Never a SIGPIPE.
    if (sendmsg(socket_, &packet, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
        errno != EINTR) {
        lost();
    }
}

void KeyGuardLink::lost() {
    close(socket_);
    socket_ = -1;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
    }
    warn(std::string(kKeyGuardProgram) + " has ended; it is started again at the next Start");
}

}  // namespace tippomat::keyguard

#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "linux/key_guard/key_guard_messages.h"

namespace tippomat::keyguard {

// Tippomat's side of the key guard (key_guard_messages.h): starts
// tippomat-keyguard and tells it of each key that goes down or up, each
// keycode lent and given back, and each keymap. Telling costs one send of a
// few bytes that never waits; nothing is asked of the guard.
//
// The guard runs in a process group of its own, so that the terminal's
// Ctrl+C, Ctrl+\ and Ctrl+Z, or a kill of Tippomat's group, do not reach it
// with Tippomat. It ends when Tippomat is gone: at the end of the link, be
// it this object's (it is reaped here) or the process's (then the init
// process or the session's reaper takes it).
//
// Without the guard (the program is not found or does not start) the keys go
// out all the same: it covers only ends that Tippomat cannot handle itself.
// The reason goes to stderr, once.
class KeyGuardLink {
public:
    KeyGuardLink() = default;
    ~KeyGuardLink();
    KeyGuardLink(const KeyGuardLink&) = delete;
    KeyGuardLink& operator=(const KeyGuardLink&) = delete;

    // Starts the guard with these arguments (its side first, see
    // key_guard_messages.h), unless it runs (or could not be started
    // before); true when it runs. The program is looked for beside this one
    // (the build tree), then in its installed place (../libexec/tippomat
    // from this program's folder).
    bool start(const std::vector<std::string>& arguments);
    // Whether the guard runs; one that has ended is let go here (and started
    // anew by the next start()).
    bool running();
    // Waits up to `within` for a guard just started to say it is ready
    // (kReady); true when it did. A guard that does not is let go: the keys
    // go out without it.
    bool awaitReady(std::chrono::milliseconds within);

    // `keys` go down in that order, right after this call; each goes up
    // within holdMs from now.
    void pressed(std::span<const Key> keys, std::int32_t holdMs);
    // Every key that went down is up again.
    void released();
    // `key` is about to be mapped to a character.
    void lending(Key key);
    // Every lent keycode is empty again.
    void givenBack();
    // The keys that go down from now on are read with the keymap in this
    // file (a sealed memfd; the guard gets a descriptor of its own).
    void keymap(int fd);
    // Whether the guard has hung up the bus connection it was given (said so
    // on the link before it did).
    bool hungUp();
    // The keys go through a portal session on the bus connection of this
    // socket (the guard gets a descriptor of its own, and only ever shuts
    // it down); -1: through none any more (the guard lets its copy go).
    void busConnection(int fd);

private:
    void send(const KeyGuardMessage& message, int fd = -1);
    // The guard has gone: the link is closed, the process reaped.
    void lost();

    int socket_ = -1;
    pid_t pid_ = -1;
    bool unavailable_ = false;  // not found, or it did not start
};

}  // namespace tippomat::keyguard

// A stand-in for a Wayland compositor that hangs: it listens on a socket
// and never answers, for the tests of what a client's first Start does then.
//
// Usage: silent_compositor SOCKET_PATH accept|full
//   accept   takes every connection and never reads from it nor writes to it
//   full     takes no connection: its queue of waiting connections is full
//            (filled by itself), so that a client's connect cannot complete
// Prints "listening" once a client can try, then waits until it is killed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 3 || (std::strcmp(argv[2], "accept") != 0 && std::strcmp(argv[2], "full") != 0)) {
        std::fprintf(stderr, "usage: silent_compositor SOCKET_PATH accept|full\n");
        return 2;
    }
    const bool accepting = std::strcmp(argv[2], "accept") == 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof(address.sun_path)) {
        std::fprintf(stderr, "silent_compositor: the path is too long\n");
        return 2;
    }
    std::strcpy(address.sun_path, argv[1]);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(argv[1]);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, accepting ? 16 : 0) != 0) {
        std::perror("silent_compositor");
        return 1;
    }
    std::vector<int> held;
    if (!accepting) {
        // Connections of its own wait in the queue until the next one fails.
        for (;;) {
            const int own = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (connect(own, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                const bool full = errno == EAGAIN;
                close(own);
                if (!full) {
                    std::perror("silent_compositor");
                    return 1;
                }
                break;
            }
            held.push_back(own);
        }
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
        if (accepting) {
            const int client = accept(listener, nullptr, nullptr);
            if (client >= 0) {
                held.push_back(client);  // open, and never read
            }
        } else {
            pause();
        }
    }
}

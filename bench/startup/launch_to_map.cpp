// Starts a program and waits for its first top-level window to be mapped,
// watching the root window for MapNotify (no polling), then lets the program
// settle and reads its peak resident memory.
//
//   launch_to_map SETTLE_MS PROGRAM [ARG...]
//
// Prints one line: "map_ms <launch to MapNotify, ms> cpu_ms <processor time
// the program had used by then, all its threads> hwm_kb <VmHWM> rss_kb
// <VmRSS>", the memory read SETTLE_MS after the map; then ends the program
// (SIGTERM). The processor time depends less on other load than the time to
// map does.
// Exit status 1 when no window was mapped within 20 s.
#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// Processor time of all the program's threads in ms, from the scheduler's
// nanosecond counts.
double cpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (in >> ns) {
                total += ns / 1e6;
            }
        }
        closedir(dir);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: launch_to_map SETTLE_MS PROGRAM [ARG...]\n");
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "launch_to_map: cannot open display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = monotonicMs();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        std::perror("exec");
        _exit(127);
    }

    double mapped = -1;
    double cpu = -1;
    const int fd = ConnectionNumber(display);
    while (mapped < 0 && monotonicMs() - start < 20'000) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root &&
                !event.xmap.override_redirect) {
                mapped = monotonicMs();
                cpu = cpuMs(pid);
                break;
            }
        }
        if (mapped >= 0) {
            break;
        }
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        timeval timeout{0, 50'000};
        select(fd + 1, &in, nullptr, nullptr, &timeout);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "launch_to_map: %s ended before mapping a window\n", argv[2]);
            return 1;
        }
    }
    if (mapped < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "launch_to_map: no window within 20 s\n");
        return 1;
    }
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    const long hwm = statusKb(pid, "VmHWM");
    const long rss = statusKb(pid, "VmRSS");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("map_ms %.2f cpu_ms %.2f hwm_kb %ld rss_kb %ld\n", mapped - start, cpu, hwm, rss);
    XCloseDisplay(display);
    return 0;
}

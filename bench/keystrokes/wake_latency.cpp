// The machine's own floor for keystroke timing: how late a plain process
// wakes from clock_nanosleep on an absolute CLOCK_MONOTONIC grid, with no X,
// no Qt and no keys. Any program that waits on the kernel's clock sees at
// least this lateness; the error of one wait is the difference of two such
// latencies.
//
//   g++ -O2 -std=c++20 -o build/wake_latency bench/keystrokes/wake_latency.cpp
//   build/wake_latency PERIOD_MS COUNT
// Prints the median, 90th percentile, 99th percentile and largest lateness.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wake_latency PERIOD_MS COUNT\n");
        return 2;
    }
    const long ms = std::atol(argv[1]);
    const int n = std::atoi(argv[2]);
    if (ms <= 0 || n <= 0) {
        return 2;
    }
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    std::vector<double> late;
    for (int i = 0; i < n; ++i) {
        due.tv_sec += ms / 1000;
        due.tv_nsec += (ms % 1000) * 1'000'000L;
        if (due.tv_nsec >= 1'000'000'000L) {
            due.tv_sec += 1;
            due.tv_nsec -= 1'000'000'000L;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        late.push_back(static_cast<double>(t.tv_sec - due.tv_sec) * 1e3 +
                       static_cast<double>(t.tv_nsec - due.tv_nsec) / 1e6);
    }
    std::sort(late.begin(), late.end());
    const auto at = [&](double p) {
        return late[std::min<std::size_t>(
            late.size() - 1, static_cast<std::size_t>(p * static_cast<double>(late.size())))];
    };
    std::printf(
        "%ld ms, %d wake-ups: lateness median %.3f ms, p90 %.3f ms, p99 %.3f ms, largest %.3f ms\n",
        ms, n, at(0.5), at(0.9), at(0.99), late.back());
    return 0;
}

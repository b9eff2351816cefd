// The floor of the Wayland keystroke timing: a bare loop that sleeps to
// absolute deadlines (clock_nanosleep, TIMER_ABSTIME) and types one character
// through the same virtual keyboard class Tippomat uses. What this loop gets
// at the receiver is what the machine, the compositor and the receiver allow;
// Tippomat's timer can only add to it.
//
// Usage: virtual_keyboard_floor WAIT_MS COUNT CHARACTER
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "linux/wayland/virtual_keyboard_injector.h"

int main(int argc, char* argv[]) {
    if (argc != 4 || argv[3][0] == '\0' || argv[3][1] != '\0') {
        std::fprintf(stderr, "usage: virtual_keyboard_floor WAIT_MS COUNT CHARACTER\n");
        return 2;
    }
    const long waitNs = std::strtol(argv[1], nullptr, 10) * 1000000L;
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::u16string character(1, static_cast<char16_t>(argv[3][0]));

    auto keyboard = tippomat::wayland::VirtualKeyboardInjector::connect(nullptr).keyboard;
    if (!keyboard) {
        std::fprintf(stderr, "virtual_keyboard_floor: no virtual keyboard\n");
        return 1;
    }
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (long i = 0; i < count; ++i) {
        due.tv_nsec += waitNs;
        due.tv_sec += due.tv_nsec / 1000000000L;
        due.tv_nsec %= 1000000000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
        }
        if (!keyboard->type(character).empty()) {
            std::fprintf(stderr, "virtual_keyboard_floor: the compositor went away\n");
            return 1;
        }
    }
    // The keyboard stays a moment, so the compositor has handled the last key
    // before the keyboard leaves the seat.
    const timespec linger{0, 200000000L};
    nanosleep(&linger, nullptr);
    return 0;
}

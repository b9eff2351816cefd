// Looks at which keys are down once per frame, as a game that polls the
// keyboard does: the X server's key state (XQueryKeymap) at a fixed rate, on
// deadlines that do not drift. A key that goes down and up between two looks
// is never seen.
//
// To say which press a look saw, it also takes the server's raw key events
// (XInput 2) on the same connection: the server sends events and the answers
// to the looks in the order it made them, so a look that finds a key down
// saw the last press of that key before it. A press that no look saw, while
// the sampler itself fell behind (more than one and a half frames between
// the looks before and after the key was down), is counted apart: that
// miss is the sampler's, whatever the key's hold.
//
//   key_sampler [HZ]   (default 60) prints "ready", then a line for every
//                      frame whose keys down differ from the frame before:
//                        frame <monotonic ns> <keycodes down, comma-separated, or ->
//                      a line for every key press at the server:
//                        press <keycode> <server time, ms>
//                      and on SIGTERM or SIGINT:
//                        frames <looks> late <frames dropped because a look came too late>
//                        key <keycode> pressed <presses> seen <seen down by a look> late <missed
//                          while the sampler fell behind>
//                      (a key line for every key pressed meanwhile)
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "../support/x11_raw_keys.h"

namespace {

volatile std::sig_atomic_t stop = 0;

void onSignal(int) { stop = 1; }

constexpr long long kNsPerSecond = 1'000'000'000LL;

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

void sleepUntil(long long ns) {
    const timespec until{static_cast<time_t>(ns / kNsPerSecond),
                         static_cast<long>(ns % kNsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0 && stop == 0) {
    }
}

using KeyBits = std::array<char, 32>;

bool isDown(const KeyBits& bits, int key) {
    return ((static_cast<unsigned char>(bits.at(static_cast<std::size_t>(key / 8))) >> (key % 8)) &
            1U) != 0;
}

std::string keysDown(const KeyBits& bits) {
    std::string list;
    for (int key = 0; key < 256; ++key) {
        if (isDown(bits, key)) {
            list += (list.empty() ? "" : ",") + std::to_string(key);
        }
    }
    return list.empty() ? "-" : list;
}

struct PressCount {
    long long pressed = 0;
    long long seen = 0;
    long long late = 0;
    bool open = false;         // pressed, its release still to come
    bool lastSeen = false;     // the last press was seen already
    long long lookBefore = 0;  // when the look before the press came
};

class RawPresses {
public:
    explicit RawPresses(Display* display)
        : display_(display), opcode_(tippomat::x11_tests::selectRawKeys(display)) {}

    [[nodiscard]] bool available() const { return opcode_ >= 0; }

    // Takes the key actions that the server made before the request of
    // serial `before`, which came back at `now`; `lookBefore` is when the
    // look before that came. Later actions stay queued.
    void takeUntil(unsigned long before, long long now, long long lookBefore, long long period) {
        while (XEventsQueued(display_, QueuedAlready) > 0) {
            XEvent event;
            XPeekEvent(display_, &event);
            if (event.xany.serial >= before) {
                return;
            }
            XNextEvent(display_, &event);
            if (event.xcookie.type == GenericEvent && event.xcookie.extension == opcode_ &&
                XGetEventData(display_, &event.xcookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                if (raw->detail >= 0 && raw->detail < 256) {
                    PressCount& count = counts_.at(static_cast<std::size_t>(raw->detail));
                    if (raw->evtype == XI_RawKeyPress) {
                        std::printf("press %d %lu\n", raw->detail, raw->time);
                        ++count.pressed;
                        count.open = true;
                        count.lastSeen = false;
                        count.lookBefore = lookBefore;
                    } else if (count.open) {
                        count.open = false;
                        if (!count.lastSeen && (now - count.lookBefore) * 2 > period * 3) {
                            ++count.late;
                        }
                    }
                }
                XFreeEventData(display_, &event.xcookie);
            }
        }
    }

    // A look found these keys down: their last presses were seen.
    void looked(const KeyBits& bits) {
        for (int key = 0; key < 256; ++key) {
            PressCount& count = counts_.at(static_cast<std::size_t>(key));
            if (isDown(bits, key) && count.pressed > 0 && !count.lastSeen) {
                ++count.seen;
                count.lastSeen = true;
            }
        }
    }

    void print() const {
        for (std::size_t key = 0; key < counts_.size(); ++key) {
            if (counts_.at(key).pressed > 0) {
                std::printf("key %zu pressed %lld seen %lld late %lld\n", key,
                            counts_.at(key).pressed, counts_.at(key).seen, counts_.at(key).late);
            }
        }
    }

private:
    Display* display_;
    int opcode_ = -1;
    std::array<PressCount, 256> counts_{};
};

}  // namespace

int main(int argc, char** argv) {
    const double hz = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (hz <= 0) {
        std::fprintf(stderr, "usage: key_sampler [HZ]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_sampler: cannot open display\n");
        return 1;
    }
    RawPresses presses(display);
    if (!presses.available()) {
        std::fprintf(stderr, "key_sampler: the X server has no XInput 2\n");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const auto period = static_cast<long long>(static_cast<double>(kNsPerSecond) / hz);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string previous;
    long long looks = 0;
    long long late = 0;
    long long due = monotonicNs();
    long long lastLook = due;
    while (stop == 0) {
        const unsigned long look = NextRequest(display);
        KeyBits bits{};
        XQueryKeymap(display, bits.data());
        const long long now = monotonicNs();
        ++looks;
        presses.takeUntil(look, now, lastLook, period);
        lastLook = now;
        presses.looked(bits);
        std::string down = keysDown(bits);
        if (down != previous) {
            std::printf("frame %lld %s\n", now, down.c_str());
            std::fflush(stdout);
            previous = std::move(down);
        }
        due += period;
        // A frame that is due already is dropped, as a game drops it.
        while (due <= monotonicNs()) {
            due += period;
            ++late;
        }
        sleepUntil(due);
    }
    // The presses after the last look count as not seen.
    XSync(display, False);
    presses.takeUntil(NextRequest(display), monotonicNs(), lastLook, period);
    std::printf("frames %lld late %lld\n", looks, late);
    presses.print();
    XCloseDisplay(display);
    return 0;
}

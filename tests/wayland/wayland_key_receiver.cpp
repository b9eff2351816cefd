// A native Wayland window that records every key that reaches it, for the
// end-to-end tests and the timing benchmark on a Wayland compositor.
//
// Usage: wayland_key_receiver [APP_ID] [--frames] [--stop PID]
//        (APP_ID by default "tippomat-receiver")
// Prints, line by line:
//   ready                         once the window is shown
//   focus in | focus out          keyboard focus changes
//   key <monotonic ns> <text>     each key press that types text (UTF-8),
//                                 stamped with CLOCK_MONOTONIC when read
//   key <ns> <text> repeat        a character the key's auto-repeat types
//                                 while it is held (as a text field does,
//                                 with the compositor's delay and rate)
//   up <ns> <text> <frames> <ms>  each key release; with --frames, how many
//                                 frames saw the key down (else 0); ms: how
//                                 long it was down by the events' own
//                                 timestamps (the sender's clock), "-" when
//                                 the press came before the focus; text: as
//                                 the key typed it at its press (a keymap
//                                 that came since does not change it)
//   keymap <size>                 each keymap the compositor hands over
// A key that types nothing (a modifier) prints "key <ns> -".
//
// With --frames the window keeps the key state from its events, as a game
// does, and reads it once per frame, 60 frames a second: a key press that no
// frame finds down is one a game that samples its keys never sees.
//
// With --stop PID, SIGUSR1 asks the receiver to stop the process PID (the
// compositor) with SIGSTOP as soon as it has read the next key release, and
// to print "stopped <ns>": the compositor then has just handed on a key and
// waits for work, with nothing of the keyboard's unread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

volatile sig_atomic_t stopAsked = 0;
void askStop(int /*signal*/) { stopAsked = 1; }

struct Receiver {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    int width = 320;
    int height = 240;
    bool ready = false;
    bool closed = false;
    // The keys down (evdev codes), each with the frames that found it down
    // and the timestamp of its press event (-1: down when the focus came).
    struct Down {
        int frames = 0;
        long long pressedMs = -1;
        std::string text;  // as typed at the press; empty: read at the release
    };
    std::map<std::uint32_t, Down> down;
    // Auto-repeat: the compositor's rate (characters a second) and delay
    // (ms), and the key that repeats.
    int repeatRate = 0;
    int repeatDelay = 0;
    std::uint32_t repeating = 0;
    std::string repeatText;
    int repeatTimer = -1;     // timerfd
    pid_t compositorPid = 0;  // --stop
};

long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A plain buffer of one colour, so the window can be seen in a screenshot.
wl_buffer* solidBuffer(Receiver& r) {
    const int stride = r.width * 4;
    const int size = stride * r.height;
    const int fd = memfd_create("receiver-buffer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        return nullptr;
    }
    void* data =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* pixels = static_cast<std::uint32_t*>(data);
    for (int i = 0; i < r.width * r.height; ++i) {
        pixels[i] = 0xff2e7d32;  // green
    }
    munmap(data, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(r.shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, r.width, r.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void keymapEvent(void* data, wl_keyboard* /*kb*/, std::uint32_t format, int fd,
                 std::uint32_t size) {
    auto& r = *static_cast<Receiver*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        return;
    }
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        r.context, static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(map, size);
    if (keymap == nullptr) {
        std::fprintf(stderr, "wayland_key_receiver: a keymap did not compile\n");
        return;
    }
    xkb_state_unref(r.state);
    xkb_keymap_unref(r.keymap);
    r.keymap = keymap;
    r.state = xkb_state_new(keymap);
    std::printf("keymap %u\n", size);
}

void armRepeat(Receiver& r, int firstMs, int everyMs) {
    itimerspec when{};
    when.it_value.tv_sec = firstMs / 1000;
    when.it_value.tv_nsec = static_cast<long>(firstMs % 1000) * 1000000L;
    when.it_interval.tv_sec = everyMs / 1000;
    when.it_interval.tv_nsec = static_cast<long>(everyMs % 1000) * 1000000L;
    timerfd_settime(r.repeatTimer, 0, &when, nullptr);
}

void stopRepeat(Receiver& r) {
    r.repeating = 0;
    armRepeat(r, 0, 0);
}

std::string keyText(const Receiver& r, std::uint32_t key) {
    std::array<char, 64> text{};
    if (r.state != nullptr) {
        xkb_state_key_get_utf8(r.state, key + 8, text.data(), text.size());
    }
    return text[0] != '\0' ? text.data() : "-";
}

void enterEvent(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys) {
    auto& r = *static_cast<Receiver*>(data);
    // Keys already down when the focus comes: down, but not typed here.
    const auto* held = static_cast<const std::uint32_t*>(keys->data);
    for (std::size_t i = 0; i < keys->size / sizeof(std::uint32_t); ++i) {
        r.down.emplace(held[i], Receiver::Down{});
    }
    std::printf("focus in\n");
}

void leaveEvent(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    auto& r = *static_cast<Receiver*>(data);
    // Without the focus no key is down for this window.
    for (const auto& [key, state] : r.down) {
        const std::string text = state.text.empty() ? keyText(r, key) : state.text;
        std::printf("up %lld %s %d -\n", nowNs(), text.c_str(), state.frames);
    }
    r.down.clear();
    stopRepeat(r);
    std::printf("focus out\n");
}

void keyEvent(void* data, wl_keyboard* /*kb*/, std::uint32_t /*serial*/, std::uint32_t time,
              std::uint32_t key, std::uint32_t state) {
    const long long stamp = nowNs();
    auto& r = *static_cast<Receiver*>(data);
    const std::string text = keyText(r, key);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        const auto found = r.down.find(key);
        if (found == r.down.end()) {
            std::printf("up %lld %s 0 -\n", stamp, text.c_str());
        } else {
            const std::string& typed = found->second.text.empty() ? text : found->second.text;
            if (found->second.pressedMs < 0) {
                std::printf("up %lld %s %d -\n", stamp, typed.c_str(), found->second.frames);
            } else {
                // The timestamps are ms that wrap around; the difference does not.
                const std::uint32_t held =
                    time - static_cast<std::uint32_t>(found->second.pressedMs);
                std::printf("up %lld %s %d %u\n", stamp, typed.c_str(), found->second.frames, held);
            }
            r.down.erase(found);
        }
        if (key == r.repeating) {
            stopRepeat(r);
        }
        if (stopAsked != 0 && r.compositorPid > 0) {
            stopAsked = 0;
            kill(r.compositorPid, SIGSTOP);
            std::printf("stopped %lld\n", nowNs());
        }
        return;
    }
    r.down[key] = Receiver::Down{0, time, text};
    if (r.state == nullptr) {
        return;
    }
    std::printf("key %lld %s\n", stamp, text.c_str());
    if (r.repeatRate > 0 && text != "-" && xkb_keymap_key_repeats(r.keymap, key + 8) != 0) {
        r.repeating = key;
        r.repeatText = text;
        armRepeat(r, r.repeatDelay > 0 ? r.repeatDelay : 1, std::max(1, 1000 / r.repeatRate));
    }
}

void modifiersEvent(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                    std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    auto& r = *static_cast<Receiver*>(data);
    if (r.state != nullptr) {
        xkb_state_update_mask(r.state, depressed, latched, locked, 0, 0, group);
    }
}

void repeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
    auto& r = *static_cast<Receiver*>(data);
    r.repeatRate = rate;
    r.repeatDelay = delay;
}

const wl_keyboard_listener keyboardListener{keymapEvent, enterEvent,     leaveEvent,
                                            keyEvent,    modifiersEvent, repeatInfo};

void seatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto& r = *static_cast<Receiver*>(data);
    // A seat whose keyboards are all virtual loses the capability when the
    // last one leaves, and gains it again with the next.
    const bool has = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && r.keyboard == nullptr) {
        r.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(r.keyboard, &keyboardListener, &r);
    } else if (!has && r.keyboard != nullptr) {
        wl_keyboard_release(r.keyboard);
        r.keyboard = nullptr;
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{seatCapabilities, seatName};

void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener{ping};

void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto& r = *static_cast<Receiver*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (wl_buffer* buffer = solidBuffer(r)) {
        wl_surface_attach(r.surface, buffer, 0, 0);
        wl_surface_damage(r.surface, 0, 0, r.width, r.height);
    }
    wl_surface_commit(r.surface);
    if (!r.ready) {
        r.ready = true;
        std::printf("ready\n");
    }
}
const xdg_surface_listener xdgSurfaceListener{surfaceConfigure};

void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
    auto& r = *static_cast<Receiver*>(data);
    if (width > 0 && height > 0) {
        r.width = width;
        r.height = height;
    }
}
void toplevelClose(void* data, xdg_toplevel*) { static_cast<Receiver*>(data)->closed = true; }
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                             toplevelCapabilities};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto& r = *static_cast<Receiver*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        r.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        r.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && r.seat == nullptr) {
        r.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 4));
        wl_seat_add_listener(r.seat, &seatListener, &r);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        r.wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(r.wmBase, &wmBaseListener, &r);
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

}  // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* appId = "tippomat-receiver";
    bool frames = false;
    pid_t compositor = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = true;
        } else if (std::strcmp(argv[i], "--stop") == 0 && i + 1 < argc) {
            compositor = static_cast<pid_t>(std::strtol(argv[++i], nullptr, 10));
        } else {
            appId = argv[i];
        }
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_key_receiver: no Wayland compositor\n");
        return 1;
    }
    Receiver r;
    r.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    r.repeatTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    r.compositorPid = compositor;
    struct sigaction onUsr1 {};
    onUsr1.sa_handler = &askStop;
    sigaction(SIGUSR1, &onUsr1, nullptr);
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &r);
    wl_display_roundtrip(display);
    if (r.compositor == nullptr || r.shm == nullptr || r.seat == nullptr || r.wmBase == nullptr) {
        std::fprintf(stderr, "wayland_key_receiver: the compositor lacks a needed global\n");
        return 1;
    }
    r.surface = wl_compositor_create_surface(r.compositor);
    r.xdgSurface = xdg_wm_base_get_xdg_surface(r.wmBase, r.surface);
    xdg_surface_add_listener(r.xdgSurface, &xdgSurfaceListener, &r);
    r.toplevel = xdg_surface_get_toplevel(r.xdgSurface);
    xdg_toplevel_add_listener(r.toplevel, &toplevelListener, &r);
    xdg_toplevel_set_app_id(r.toplevel, appId);
    xdg_toplevel_set_title(r.toplevel, "Empfänger");
    wl_surface_commit(r.surface);

    // The frames: 60 a second on the monotonic clock.
    const int frameTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (frames) {
        constexpr long frameNs = 1000000000L / 60;
        const itimerspec every{{0, frameNs}, {0, frameNs}};
        timerfd_settime(frameTimer, 0, &every, nullptr);
    }
    while (!r.closed) {
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        wl_display_flush(display);
        std::array<pollfd, 3> watched{{{wl_display_get_fd(display), POLLIN, 0},
                                       {r.repeatTimer, POLLIN, 0},
                                       {frameTimer, POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) {
                break;
            }
        } else {
            wl_display_cancel_read(display);
            if ((watched[0].revents & (POLLHUP | POLLERR)) != 0) {
                break;
            }
        }
        if (wl_display_dispatch_pending(display) < 0) {
            break;
        }
        std::uint64_t expired = 0;
        if ((watched[1].revents & POLLIN) != 0 &&
            read(r.repeatTimer, &expired, sizeof expired) > 0 && r.repeating != 0) {
            for (std::uint64_t i = 0; i < expired; ++i) {
                std::printf("key %lld %s repeat\n", nowNs(), r.repeatText.c_str());
            }
        }
        // A frame late by more than one still reads the state once.
        if ((watched[2].revents & POLLIN) != 0 && read(frameTimer, &expired, sizeof expired) > 0) {
            for (auto& [key, state] : r.down) {
                ++state.frames;
            }
        }
    }
    wl_display_disconnect(display);
    return 0;
}

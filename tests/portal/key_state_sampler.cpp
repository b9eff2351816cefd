// A native Wayland window that looks at its keyboard the way many games do:
// it keeps which keys are down from the compositor's events and samples that
// state once per frame, 60 times a second. A key pressed and released
// between two frames is never seen.
//
// Usage: key_state_sampler
// Prints, line by line (stamps: CLOCK_MONOTONIC in ns):
//   ready                   once the window is shown
//   focus in | focus out    keyboard focus changes
//   down <ns> <keycode>     a key went down (an evdev keycode)
//   up <ns> <keycode>       it came up
//   seen <ns> <keycode>     the first frame that saw this press of the key
#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "xdg-shell-client-protocol.h"

namespace {

struct Sampler {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* surface = nullptr;
    bool ready = false;
    bool closed = false;
    std::map<std::uint32_t, bool> down;  // keycode -> seen by a frame yet
};

long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

constexpr int kWidth = 320;
constexpr int kHeight = 240;

wl_buffer* greyBuffer(Sampler& s) {
    const int stride = kWidth * 4;
    const int size = stride * kHeight;
    const int fd = memfd_create("sampler-buffer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        return nullptr;
    }
    void* data =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::memset(data, 0x60, static_cast<std::size_t>(size));
    munmap(data, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(s.shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void keymapEvent(void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); }

void enterEvent(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys) {
    auto& s = *static_cast<Sampler*>(data);
    std::printf("focus in\n");
    const auto* key = static_cast<const std::uint32_t*>(keys->data);
    for (std::size_t i = 0; i < keys->size / sizeof(std::uint32_t); ++i) {
        s.down.emplace(key[i], false);
    }
}

void leaveEvent(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    static_cast<Sampler*>(data)->down.clear();
    std::printf("focus out\n");
}

void keyEvent(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
              std::uint32_t state) {
    auto& s = *static_cast<Sampler*>(data);
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        s.down[key] = false;
        std::printf("down %lld %u\n", nowNs(), key);
    } else {
        s.down.erase(key);
        std::printf("up %lld %u\n", nowNs(), key);
    }
}

void modifiersEvent(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener keyboardListener{keymapEvent, enterEvent,     leaveEvent,
                                            keyEvent,    modifiersEvent, repeatInfo};

void seatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto& s = *static_cast<Sampler*>(data);
    const bool has = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has && s.keyboard == nullptr) {
        s.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s.keyboard, &keyboardListener, &s);
    } else if (!has && s.keyboard != nullptr) {
        wl_keyboard_release(s.keyboard);
        s.keyboard = nullptr;
        s.down.clear();
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{seatCapabilities, seatName};

void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener{ping};

void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto& s = *static_cast<Sampler*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (wl_buffer* buffer = greyBuffer(s)) {
        wl_surface_attach(s.surface, buffer, 0, 0);
        wl_surface_damage(s.surface, 0, 0, kWidth, kHeight);
    }
    wl_surface_commit(s.surface);
    if (!s.ready) {
        s.ready = true;
        std::printf("ready\n");
    }
}
const xdg_surface_listener xdgSurfaceListener{surfaceConfigure};

void toplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void toplevelClose(void* data, xdg_toplevel*) { static_cast<Sampler*>(data)->closed = true; }
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, toplevelBounds,
                                             toplevelCapabilities};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto& s = *static_cast<Sampler*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        s.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && s.seat == nullptr) {
        s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 4));
        wl_seat_add_listener(s.seat, &seatListener, &s);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        s.wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(s.wmBase, &wmBaseListener, &s);
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

// The frame: whatever is down now is seen.
void sample(Sampler& s) {
    for (auto& [key, seen] : s.down) {
        if (!seen) {
            seen = true;
            std::printf("seen %lld %u\n", nowNs(), key);
        }
    }
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_state_sampler: no Wayland compositor\n");
        return 1;
    }
    Sampler s;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &s);
    wl_display_roundtrip(display);
    if (s.compositor == nullptr || s.shm == nullptr || s.seat == nullptr || s.wmBase == nullptr) {
        std::fprintf(stderr, "key_state_sampler: the compositor lacks a needed global\n");
        return 1;
    }
    s.surface = wl_compositor_create_surface(s.compositor);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(s.wmBase, s.surface);
    xdg_surface_add_listener(xdgSurface, &xdgSurfaceListener, &s);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &s);
    xdg_toplevel_set_app_id(toplevel, "tippomat-sampler");
    xdg_toplevel_set_title(toplevel, "Abtaster");
    wl_surface_commit(s.surface);

    // 60 frames a second, on the monotonic clock.
    const int frames = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const itimerspec period{{0, 16'666'667}, {0, 16'666'667}};
    timerfd_settime(frames, 0, &period, nullptr);

    while (!s.closed) {
        bool lost = false;
        while (!lost && wl_display_prepare_read(display) != 0) {
            lost = wl_display_dispatch_pending(display) < 0;
        }
        if (lost) {
            break;  // the compositor went away
        }
        wl_display_flush(display);
        pollfd fds[2]{{wl_display_get_fd(display), POLLIN, 0}, {frames, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            break;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            wl_display_cancel_read(display);
            break;  // the compositor went away
        }
        if ((fds[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) {
                break;
            }
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) {
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t expired = 0;
            if (read(frames, &expired, sizeof expired) == sizeof expired) {
                sample(s);
            }
        }
    }
    wl_display_disconnect(display);
    return 0;
}

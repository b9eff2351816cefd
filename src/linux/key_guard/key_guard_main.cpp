// tippomat-keyguard x11 DISPLAY | wayland | portal: started by Tippomat with
// the link on file descriptor 3 (key_guard_messages.h); guards the keys of
// Tippomat's XTest path on that X display, of its virtual keyboard on the
// Wayland compositor of WAYLAND_DISPLAY, or of its RemoteDesktop portal
// session, until Tippomat is gone.
#include <cstdio>
#include <cstring>

#include "linux/key_guard/guard_side.h"
#include "linux/key_guard/key_guard_messages.h"
#include "linux/portal/portal_key_guard.h"
#include "linux/wayland/wayland_key_guard.h"
#include "linux/x11/x11_key_guard.h"

int main(int argc, char** argv) {
    using namespace tippomat;
    keyguard::ignoreTerminalSignals();
    if (argc == 3 && std::strcmp(argv[1], keyguard::kX11Side) == 0) {
        return x11::guardX11Keys(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], keyguard::kWaylandSide) == 0) {
        return wayland::guardWaylandKeys();
    }
    if (argc == 2 && std::strcmp(argv[1], keyguard::kPortalSide) == 0) {
        return portal::guardPortalKeys();
    }
    std::fprintf(stderr,
                 "usage: tippomat-keyguard x11 DISPLAY | wayland | portal (started by tippomat)\n");
    return 2;
}

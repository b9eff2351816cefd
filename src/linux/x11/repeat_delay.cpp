#include "linux/x11/repeat_delay.h"

#include <X11/XKBlib.h>

#include <memory>

namespace tippomat::x11 {
namespace {

struct KeyboardFree {
    void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, 0, True); }
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

std::int32_t repeatDelayMs(Display* display) {
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor)) {
        return 0;
    }
    const std::unique_ptr<XkbDescRec, KeyboardFree> keyboard(XkbAllocKeyboard());
    if (!keyboard) {
        return 0;
    }
    keyboard->device_spec = XkbUseCoreKbd;
    if (XkbGetControls(display, XkbRepeatKeysMask | XkbControlsEnabledMask, keyboard.get()) !=
            Success ||
        keyboard->ctrls == nullptr) {
        return 0;
    }
    if ((keyboard->ctrls->enabled_ctrls & XkbRepeatKeysMask) == 0) {
        return 0;
    }
    return keyboard->ctrls->repeat_delay;
}

std::int32_t repeatDelayMs(const std::string& displayName) {
    const std::unique_ptr<Display, DisplayCloser> display(
        XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    return display ? repeatDelayMs(display.get()) : 0;
}

}  // namespace tippomat::x11

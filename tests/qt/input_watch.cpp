// Prints every keyboard and pointer event the X server takes from its input
// devices, real or XTest's, whatever window gets it: "ready" once watching,
// then one line per event ("key_press 38", "button_press 1",
// "motion 512 384"), until killed. The keyboard-only tests check with it
// that no pointer event took part.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <cstdio>

namespace {

void onEvent(XPointer /*closure*/, XRecordInterceptData* data) {
    if (data->category == XRecordFromServer && data->data != nullptr) {
        const auto* event = reinterpret_cast<const xEvent*>(data->data);
        const int type = event->u.u.type & 0x7F;
        const int detail = event->u.u.detail;
        switch (type) {
            case KeyPress:
                std::printf("key_press %d\n", detail);
                break;
            case KeyRelease:
                std::printf("key_release %d\n", detail);
                break;
            case ButtonPress:
                std::printf("button_press %d\n", detail);
                break;
            case ButtonRelease:
                std::printf("button_release %d\n", detail);
                break;
            case MotionNotify:
                std::printf("motion %d %d\n", event->u.keyButtonPointer.rootX,
                            event->u.keyButtonPointer.rootY);
                break;
            default:
                break;
        }
        std::fflush(stdout);
    }
    XRecordFreeData(data);
}

}  // namespace

int main() {
    // One connection sets the context up, the other one is taken by it.
    Display* control = XOpenDisplay(nullptr);
    Display* data = XOpenDisplay(nullptr);
    int major = 0;
    int minor = 0;
    if (control == nullptr || data == nullptr ||
        XRecordQueryVersion(control, &major, &minor) == 0) {
        std::fprintf(stderr, "input_watch: no display with the RECORD extension\n");
        return 1;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XSync(control, False);
    std::printf("ready\n");
    std::fflush(stdout);
    XRecordEnableContext(data, context, onEvent, nullptr);  // returns when the context is disabled
    return 0;
}

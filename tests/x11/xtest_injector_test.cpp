// The XTest keystroke path on a real X server, driven as Form1 drives it,
// with the keys arriving in a window of the test's own.
// GoogleTest and Qt before X11: the X headers define None, Bool, ... as macros.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "linux/x11/xtest_key_injector.h"

namespace tippomat::x11 {
namespace {

struct Arrived {
    std::string text;
    unsigned state = 0;
};

class XTestInjector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("setxkbmap us"), 0);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        const Window root = DefaultRootWindow(display_);
        window_ = XCreateSimpleWindow(display_, root, 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
        XMapWindow(display_, window_);
        XEvent event;
        do {
            XNextEvent(display_, &event);
        } while (event.type != MapNotify);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
        ASSERT_EQ(keys_.open().state, KeyInjector::Opening::State::Ready);
    }
    void TearDown() override {
        static_cast<void>(keys_.release());
        if (display_ != nullptr) {
            XkbLockModifiers(display_, XkbUseCoreKbd, 0xFF, 0);
            XCloseDisplay(display_);
        }
    }

    // The injector's requests come on a connection of its own, so the
    // server may take them after this connection's: the test looks until
    // what it waits for is there, for up to two seconds.
    static bool eventually(const std::function<bool()>& holds) {
        for (int i = 0; i < 200; ++i) {
            if (holds()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The keys that arrived in the window, once there are `count` of them
    // (or two seconds have passed).
    std::vector<Arrived> arrived(std::size_t count) {
        std::vector<Arrived> keys;
        eventually([&] {
            XSync(display_, False);
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == KeyPress) {
                    std::array<char, 8> text{};
                    const int n = XLookupString(&event.xkey, text.data(),
                                                static_cast<int>(text.size()), nullptr, nullptr);
                    if (n > 0) {
                        keys.push_back({std::string(text.data(), static_cast<std::size_t>(n)),
                                        event.xkey.state});
                    }
                }
            }
            return keys.size() >= count;
        });
        return keys;
    }

    unsigned lockedMods() {
        XkbStateRec state{};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }

    bool down(const char* keysym) {
        const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(keysym));
        std::array<char, 32> bits{};
        XQueryKeymap(display_, bits.data());
        return ((static_cast<unsigned char>(bits.at(key / 8U)) >> (key % 8U)) & 1U) != 0;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    XTestKeyInjector keys_{""};
};

TEST_F(XTestInjector, AKeyStaysDownFromPressToRelease) {
    ASSERT_EQ(keys_.press(u"A"), u"");
    EXPECT_TRUE(eventually([&] { return down("a") && (down("Shift_L") || down("Shift_R")); }));
    ASSERT_EQ(keys_.release(), u"");
    EXPECT_TRUE(eventually([&] { return !down("a") && !down("Shift_L") && !down("Shift_R"); }));
    const std::vector<Arrived> keys = arrived(1);
    ASSERT_EQ(keys.size(), 1U);
    EXPECT_EQ(keys[0].text, "A");
}

// After a stall Form1 lets the last key up and presses the next at once: the
// Caps Lock that the release put back is off again for the next key.
TEST_F(XTestInjector, ReleaseAndPressBackToBackWithCapsLockOn) {
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display_, False);
    // The injector has heard of it by the first press.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(keys_.press(u"B"), u"");
        ASSERT_EQ(keys_.release(), u"");
    }
    const std::vector<Arrived> keys = arrived(5);
    ASSERT_EQ(keys.size(), 5U);
    for (const Arrived& key : keys) {
        EXPECT_EQ(key.text, "B");
        EXPECT_EQ(key.state & LockMask, 0U);
    }
    EXPECT_TRUE(eventually([&] { return (lockedMods() & LockMask) != 0; }));
}

// The repeat delay as the user sets it, read at each call; 0 with the
// repeats off.
TEST_F(XTestInjector, TheRepeatDelayIsTheServersAsItStands) {
    struct Case {
        const char* xset;
        std::int32_t delay;
    };
    for (const Case c : {Case{"xset r rate 25 40", 25}, Case{"xset r rate 500 30", 500},
                         Case{"xset r off", 0}, Case{"xset r on", 500}}) {
        SCOPED_TRACE(c.xset);
        ASSERT_EQ(std::system(c.xset), 0);
        EXPECT_EQ(keys_.repeatDelayMs(), c.delay);
    }
    ASSERT_EQ(std::system("xset r rate 660 25"), 0);
}

}  // namespace
}  // namespace tippomat::x11

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

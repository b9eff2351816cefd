// Writes the core keyboard's keymap of the X display $DISPLAY as text, the
// form of the keymap fixtures of the look-up tests:
//   setxkbmap -display :N de && dump_keymap >keymaps/de.txt
#include <X11/Xlib.h>

#include <cstdio>
#include <iostream>

#include "keymap_text.h"
#include "linux/x11/xkb_keymap_reader.h"

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "dump_keymap: cannot open the display\n");
        return 1;
    }
    const auto keymap = tippomat::x11::readXkbKeymap(display);
    XCloseDisplay(display);
    if (!keymap) {
        std::fprintf(stderr, "dump_keymap: the server gave no keymap\n");
        return 1;
    }
    tippomat::x11::writeKeymapText(std::cout, *keymap);
    return 0;
}

// Prints each visible control of the window description with its rectangle
// in pixels at the given dots per inch (96 when not given), one per line:
//   <name> <left> <top> <width> <height>
// The end-to-end tests click the controls from these positions.
#include <cstdio>
#include <cstdlib>

#include "window/window_description.h"

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    using tippomat::twipsToPixels;
    const auto& description = tippomat::form1Description();
    std::printf("Form1 0 0 %d %d\n", twipsToPixels(description.clientWidthTwips, dpi),
                twipsToPixels(description.clientHeightTwips, dpi));
    for (const auto& c : description.controls) {
        if (c.kind == tippomat::ControlKind::Timer) {
            continue;
        }
        std::printf("%.*s %d %d %d %d\n", static_cast<int>(c.name.size()), c.name.data(),
                    twipsToPixels(c.twips.left, dpi), twipsToPixels(c.twips.top, dpi),
                    twipsToPixels(c.twips.width, dpi), twipsToPixels(c.twips.height, dpi));
    }
    return 0;
}

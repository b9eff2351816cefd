// Reads and sets the system colours as the display settings do, and turns
// the high-contrast flag on and off: every running window is told
// (WM_SYSCOLORCHANGE) and repaints.
//
//   system_colours save             prints "index r g b" for each system colour
//   system_colours load on|off      sets the colours read as such lines from
//                                   stdin, then high contrast on or off
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kColours = COLOR_MENUBAR + 1;

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "save") == 0) {
        for (int i = 0; i < kColours; ++i) {
            const COLORREF c = GetSysColor(i);
            std::printf("%d %d %d %d\n", i, GetRValue(c), GetGValue(c), GetBValue(c));
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) {
        std::vector<INT> indices;
        std::vector<COLORREF> values;
        int index = 0;
        int r = 0;
        int g = 0;
        int b = 0;
        while (std::scanf("%d %d %d %d", &index, &r, &g, &b) == 4) {
            indices.push_back(index);
            values.push_back(RGB(r, g, b));
        }
        const bool on = std::strcmp(argv[2], "on") == 0;
        HIGHCONTRASTW contrast{};
        contrast.cbSize = sizeof(contrast);
        contrast.dwFlags = HCF_AVAILABLE | (on ? HCF_HIGHCONTRASTON : 0);
        SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(contrast), &contrast, SPIF_SENDCHANGE);
        const bool set = indices.empty() || SetSysColors(static_cast<int>(indices.size()),
                                                         indices.data(), values.data()) != FALSE;
        std::printf("%s\n", set ? "set" : "failed");
        return set ? 0 : 1;
    }
    std::fprintf(stderr, "usage: system_colours save | load on|off < colours\n");
    return 2;
}

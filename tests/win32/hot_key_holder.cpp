// Another program holding F6 as its hot key, for the end-to-end tests: it
// registers F6 (without modifiers) for its thread, prints "held" or
// "refused", then "f6" for each press it is told of, until killed.

#include <windows.h>

#include <cstdio>

int main() {
    if (RegisterHotKey(nullptr, 1, MOD_NOREPEAT, VK_F6) == FALSE) {
        std::printf("refused %lu\n", GetLastError());
        std::fflush(stdout);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_HOTKEY) {
            std::printf("f6\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

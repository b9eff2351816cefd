// Types a key again and again with SendInput, each time the whole key in
// one call: Shift down, the key down, the key up, Shift up (or the key alone).
// Windows puts the inputs of one call into the input stream as one piece, so
// two of these typing at once, K with Shift and j without, give only K and j;
// where another call's keys come in between (Wine), K loses its Shift or j
// gets it. No Tippomat takes part. Prints "done" at the end.
//
// Usage: one_piece_keys COUNT VK [shift]   (VK in decimal; a wait of 1 to 3
//        ms between keys)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: one_piece_keys COUNT VK [shift]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const auto vk = static_cast<WORD>(std::atoi(argv[2]));
    const bool shift = argc > 3 && std::strcmp(argv[3], "shift") == 0;
    const auto key = [](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        return input;
    };
    std::vector<INPUT> inputs;
    if (shift) inputs.push_back(key(VK_LSHIFT, false));
    inputs.push_back(key(vk, false));
    inputs.push_back(key(vk, true));
    if (shift) inputs.push_back(key(VK_LSHIFT, true));
    for (int i = 0; i < count; ++i) {
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        Sleep(1 + static_cast<DWORD>(i % 3));
    }
    std::printf("done\n");
    return 0;
}

#include "windows/hot_key_stop_key.h"

namespace tippomat::win32 {
namespace {

// The window's one hot key (applications use ids up to 0xBFFF).
constexpr int kStopKeyId = 1;

}  // namespace

StopKey::Answer HotKeyStopKey::take() {
    if (!held_) {
        // No repeats while F6 is held down: one press, one stop.
        held_ = RegisterHotKey(window_, kStopKeyId, MOD_NOREPEAT, VK_F6) != FALSE;
    }
    return held_ ? Answer::held() : Answer::notHeld(Lack::TakenElsewhere);
}

void HotKeyStopKey::giveBack() {
    if (held_) {
        UnregisterHotKey(window_, kStopKeyId);
        held_ = false;
    }
}

void HotKeyStopKey::hotKey(WPARAM id) {
    if (held_ && id == kStopKeyId && onPressed) {
        onPressed();
    }
}

}  // namespace tippomat::win32

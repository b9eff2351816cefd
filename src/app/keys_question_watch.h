#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/stop_key_rule.h"
#include "runtime/key_injector.h"

namespace tippomat {

// The keystroke path as Form1 sees it: every call goes on to the path, and
// the stop-key rule learns when the path's question to the desktop opens
// and when it closes (withdrawn or answered), so that F6 can withdraw the
// question as "Stopp" does.
class KeysQuestionWatch final : public KeyInjector {
public:
    KeysQuestionWatch(KeyInjector& keys, StopKeyRule& rule);
    ~KeysQuestionWatch() override;
    KeysQuestionWatch(const KeysQuestionWatch&) = delete;
    KeysQuestionWatch& operator=(const KeysQuestionWatch&) = delete;

    Opening open() override;
    void withdraw() override;
    std::u16string press(std::u16string_view text) override { return keys_.press(text); }
    std::u16string release() override { return keys_.release(); }
    std::int32_t repeatDelayMs() override { return keys_.repeatDelayMs(); }
    void flush() override { keys_.flush(); }

private:
    KeyInjector& keys_;
    StopKeyRule& rule_;
};

}  // namespace tippomat

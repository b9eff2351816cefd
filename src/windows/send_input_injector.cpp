#include "windows/send_input_injector.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "window/texts.h"
#include "windows/integrity_level.h"
#include "windows/user_modifiers.h"

namespace tippomat::win32 {
namespace {

// Unassigned in the virtual-key table: tells the target that something came
// between a modifier's press and its release.
constexpr WORD kMaskKey = 0xE8;

struct Modifier {
    WORD vk;
    bool extended;
    bool restored;  // pressed again after the character
};

constexpr std::array<Modifier, 8> kModifiers{{
    {VK_LSHIFT, false, true},
    {VK_RSHIFT, false, true},
    {VK_LCONTROL, false, true},
    {VK_RCONTROL, true, true},
    {VK_LMENU, false, false},
    {VK_RMENU, true, false},
    {VK_LWIN, true, false},
    {VK_RWIN, true, false},
}};

// How long to wait at most for the keyboard hook to see our inputs.
constexpr DWORD kSettleMs = 100;

// The keyboard's repeat delay for each setting of SPI_GETKEYBOARDDELAY.
constexpr std::int32_t kRepeatDelayStepMs = 250;
constexpr UINT kLongestRepeatDelaySetting = 3;

INPUT keyInput(WORD vk, HKL layout, bool up, ULONG_PTR tag, bool extended = false) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = tag;
    return input;
}

INPUT unicodeInput(wchar_t c, bool up, ULONG_PTR tag) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(c);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    input.ki.dwExtraInfo = tag;
    return input;
}

bool isUp(const INPUT& input) { return (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0; }

// The inputs that let a key up, in their order: what may still go out late.
std::vector<INPUT> upsOf(std::span<const INPUT> inputs) {
    std::vector<INPUT> ups;
    for (const INPUT& input : inputs) {
        if (isUp(input)) ups.push_back(input);
    }
    return ups;
}

// What the layout types for vk with these modifiers and Caps Lock, without
// touching any keyboard state (flag 4: leaves dead keys alone).
bool layoutTypes(wchar_t c, WORD vk, BYTE shiftState, bool capsLock, HKL layout) {
    std::array<BYTE, 256> state{};
    if ((shiftState & 1) != 0) state[VK_SHIFT] = 0x80;
    if ((shiftState & 2) != 0) state[VK_CONTROL] = 0x80;
    if ((shiftState & 4) != 0) state[VK_MENU] = 0x80;
    if (capsLock) state[VK_CAPITAL] = 0x01;
    std::array<wchar_t, 4> out{};
    const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout);
    const int n =
        ToUnicodeEx(vk, scan, state.data(), out.data(), static_cast<int>(out.size()), 4, layout);
    return n == 1 && out[0] == c;
}

// A virtual key and the modifiers to hold for it: Shift 1, Ctrl 2, Alt 4.
struct KeyChord {
    WORD vk;
    BYTE shiftState;
};

// The chord that types `c` on the layout of the foreground thread, with Shift
// flipped where Caps Lock, if on, would change the character; none when the
// layout has no key for it or needs modifiers beyond Shift, Ctrl and Alt.
std::optional<KeyChord> chordFor(wchar_t c, HKL layout, bool capsLock) {
    const SHORT scanned = VkKeyScanExW(c, layout);
    const BYTE shiftState = HIBYTE(scanned);
    // Other bits (kana, reserved) cannot be typed here.
    if (scanned == -1 || (shiftState & ~7) != 0) {
        return std::nullopt;
    }
    KeyChord chord{LOBYTE(scanned), shiftState};
    if (capsLock && !layoutTypes(c, chord.vk, chord.shiftState, true, layout) &&
        layoutTypes(c, chord.vk, static_cast<BYTE>(chord.shiftState ^ 1), true, layout)) {
        chord.shiftState ^= 1;
    }
    return chord;
}

constexpr std::array<std::pair<BYTE, WORD>, 3> kChordModifiers{
    {{1, VK_LSHIFT}, {2, VK_LCONTROL}, {4, VK_LMENU}}};

// The chord's modifiers down, then its key.
void appendChordDown(std::vector<INPUT>& inputs, const KeyChord& chord, HKL layout, ULONG_PTR tag) {
    for (const auto& [bit, vk] : kChordModifiers) {
        if ((chord.shiftState & bit) != 0) inputs.push_back(keyInput(vk, layout, false, tag));
    }
    inputs.push_back(keyInput(chord.vk, layout, false, tag));
}

// Its key up, then its modifiers.
void appendChordUp(std::vector<INPUT>& inputs, const KeyChord& chord, HKL layout, ULONG_PTR tag) {
    inputs.push_back(keyInput(chord.vk, layout, true, tag));
    for (auto it = kChordModifiers.rbegin(); it != kChordModifiers.rend(); ++it) {
        if ((chord.shiftState & it->first) != 0)
            inputs.push_back(keyInput(it->second, layout, true, tag));
    }
}

// The modifier keys the user holds at the moment of sending: let up before
// the chord, Shift and Ctrl pressed again after it (see the class comment),
// but not one that another Tippomat holds for its character.
class HeldModifiers {
public:
    explicit HeldModifiers(InputSystem& system) {
        for (const Modifier& m : kModifiers) {
            if (system.keyDown(m.vk)) {
                held_.push_back({&m, m.restored && !system.heldByAnotherTippomat(m.vk)});
                altOrWinHeld_ = altOrWinHeld_ || !m.restored;
            }
        }
    }

    // Shift and Ctrl keys among them that the user holds.
    [[nodiscard]] std::vector<WORD> restored() const {
        std::vector<WORD> vks;
        for (const Held& h : held_) {
            if (h.restored) vks.push_back(h.modifier->vk);
        }
        return vks;
    }

    void appendRelease(std::vector<INPUT>& inputs, HKL layout, const InputTags& tags) const {
        if (altOrWinHeld_) {
            inputs.push_back(keyInput(kMaskKey, layout, false, tags.injector));
            inputs.push_back(keyInput(kMaskKey, layout, true, tags.injector));
        }
        for (const Held& h : held_) {
            inputs.push_back(
                keyInput(h.modifier->vk, layout, true, tags.injector, h.modifier->extended));
        }
    }

    // Each goes through only if the user still holds it when the system
    // takes it (UserModifiers).
    void appendPressAgain(std::vector<INPUT>& inputs, HKL layout, const InputTags& tags) const {
        for (const Held& h : held_) {
            if (h.restored)
                inputs.push_back(
                    keyInput(h.modifier->vk, layout, false, tags.pressAgain, h.modifier->extended));
        }
    }

private:
    struct Held {
        const Modifier* modifier;
        bool restored;  // pressed again after the chord
    };
    std::vector<Held> held_;
    bool altOrWinHeld_ = false;
};

}  // namespace

SendInputInjector::~SendInputInjector() { static_cast<void>(release()); }

KeyInjector::Opening SendInputInjector::open() {
    static_cast<void>(system_.openGuard());
    return Opening::ready();
}

std::int32_t SendInputInjector::repeatDelayMs() {
    const std::optional<UINT> setting = system_.keyboardDelaySetting();
    if (!setting) {
        return 0;
    }
    return kRepeatDelayStepMs *
           static_cast<std::int32_t>(std::min(*setting, kLongestRepeatDelaySetting) + 1);
}

UserModifiers::Origin SendInputInjector::originOf(ULONG_PTR extraInfo) const {
    if (extraInfo == tags_.pressAgain) {
        return UserModifiers::Origin::PressAgain;
    }
    // Our own key guard lets up only what we pressed.
    if (extraInfo == tags_.injector || extraInfo == tags_.guard) {
        return UserModifiers::Origin::Injector;
    }
    if (InputTags::fromTippomat(extraInfo)) {
        return UserModifiers::Origin::OtherTippomat;
    }
    // The keyboard, or another program.
    return UserModifiers::Origin::User;
}

void SendInputInjector::watchKeyboard() {
    watch_ = system_.watch([this](const KeyEvent& event) {
        return userModifiers_.pass(event.vk, event.up, originOf(event.extraInfo));
    });
}

void SendInputInjector::lookAhead() {
    ahead_ = system_.target();
    // Read once per process; the press compares with it.
    static_cast<void>(system_.ownIntegrity());
    // The keys are read again at the press; this first look also has Wine
    // keep a copy of the key state that answers the press without a request.
    // A watch set now is set before the press reads the keys. While a key is
    // still down (a release held up) the press sets its own.
    if (!HeldModifiers(system_).restored().empty() && releaseInputs_.empty() && watch_ == nullptr) {
        watchKeyboard();
    }
}

void SendInputInjector::dropLookAhead() {
    ahead_.reset();
    if (releaseInputs_.empty()) {
        watch_.reset();
    }
}

std::u16string SendInputInjector::press(std::u16string_view text) {
    const InputSystem::Target target =
        ahead_ ? *std::exchange(ahead_, std::nullopt) : system_.target();
    // Down and up at once for all but the last character, which stays down.
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::u16string problem = release();
        if (problem.empty()) {
            problem = pressOne(static_cast<wchar_t>(text[i]), target);
        }
        if (problem.empty() && i + 1 < text.size()) {
            problem = release();
        }
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::u16string SendInputInjector::pressOne(wchar_t c, const InputSystem::Target& target) {
    // Keys for a window of a higher privilege level would vanish.
    if (std::u16string problem = privilegeProblem(target.integrity, system_.ownIntegrity());
        !problem.empty()) {
        return problem;
    }
    const HKL layout = target.layout;
    std::vector<INPUT> inputs;
    const auto chord = chordFor(c, layout, target.capsLock);
    if (!chord) {
        inputs = {unicodeInput(c, false, tags_.injector)};
        releaseInputs_ = {unicodeInput(c, true, tags_.injector)};
    } else {
        std::optional<HeldModifiers> held(system_);
        // The user holds Shift or Ctrl: the keyboard's events are watched
        // from the look ahead or from now to the release, and the keys read
        // once the watch is on, so that no release of theirs goes unseen.
        // (Where Windows refuses the hook, they are pressed again as held now.)
        if (!held->restored().empty()) {
            if (watch_ == nullptr) {
                watchKeyboard();
                held.emplace(system_);
            }
            userModifiers_.track(held->restored());
        }
        held->appendRelease(inputs, layout, tags_);
        appendChordDown(inputs, *chord, layout, tags_.injector);
        appendChordUp(releaseInputs_, *chord, layout, tags_.injector);
        held->appendPressAgain(releaseInputs_, layout, tags_);
    }
    // The guard knows the keys before they go down.
    system_.guard(upsOf(releaseInputs_));
    if (const UINT sent = system_.send(inputs); sent < inputs.size()) {
        if (sent == 0) {
            // Nothing went in: nothing to undo.
            releaseInputs_.clear();
            watch_.reset();
            userModifiers_.track({});
            system_.guard({});
        } else {
            // What went down goes up, what was let up is pressed again.
            static_cast<void>(release());
        }
        return texts::windowsTakesNoInput();
    }
    // A watch the look ahead set for a Shift the user has let go since,
    // taken out after the key.
    if (userModifiers_.tracked().empty()) {
        watch_.reset();
    }
    return {};
}

std::u16string SendInputInjector::release() {
    if (releaseInputs_.empty()) {
        return {};
    }
    std::vector<INPUT> inputs = std::move(releaseInputs_);
    releaseInputs_.clear();
    // A window of a higher privilege level that came to the front during the
    // hold would get the release, and Windows would drop it without a sign.
    std::u16string problem =
        privilegeProblem(system_.foregroundIntegrity(), system_.ownIntegrity());
    UINT sent = 0;
    if (problem.empty()) {
        sent = system_.send(inputs);
        // Windows takes no input while the session is locked or the secure
        // desktop shows (the question of the User Account Control,
        // Ctrl+Alt+Del).
        if (sent < inputs.size()) {
            problem = texts::windowsTakesNoInput();
        }
    }
    if (watch_ != nullptr) {
        if (problem.empty()) {
            watch_->settle([this] { return userModifiers_.settled(); }, kSettleMs);
        }
        watch_.reset();
    }
    userModifiers_.track({});
    if (problem.empty()) {
        releaseKept_ = false;
        system_.guard({});
        return {};
    }
    // Kept for later: the keys that are still to go up, and nothing that
    // presses one.
    releaseInputs_ = upsOf(std::span<const INPUT>(inputs).subspan(sent));
    if (releaseInputs_.empty()) {
        releaseKept_ = false;
        system_.guard({});
    } else if (!releaseKept_) {
        releaseKept_ = true;
        if (onReleaseKept) onReleaseKept();
    }
    return problem;
}

}  // namespace tippomat::win32

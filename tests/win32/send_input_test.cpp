// SendInputInjector against a stand-in for Windows: the keyboard's key state,
// changed by what the injector sends and by the user's own presses and
// releases, scripted at the moments where they race with the injector.
// Runs under Wine for the keyboard layout functions (the us layout of the
// tests' desktop). Prints one line per check and exits with 1 when any failed.
//
//   wine build/windows/tests/win32/send_input_test.exe

#include <windows.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "windows/input_system.h"
#include "windows/integrity_level.h"
#include "windows/send_input_injector.h"

namespace {

using tippomat::win32::InputSystem;
using tippomat::win32::integrityLevelOf;
using tippomat::win32::KeyEvent;
using tippomat::win32::KeyEventFilter;
using tippomat::win32::KeyEventWatch;
using tippomat::win32::privilegeProblem;
using tippomat::win32::SendInputInjector;

using Findings = std::vector<std::string>;

// The keyboard's key state, changed by each event that takes effect; a
// watch's filter sees every event first, as a low-level hook does, and
// takes effect at once, as it does under Wine. Every event that took effect
// is logged with the key state it met.
class FakeSystem final : public InputSystem {
public:
    struct Taken {
        WORD vk;  // VK_PACKET for a Unicode packet
        bool up;
        bool ours;
        std::array<bool, 256> met;  // the key state the event met
    };

    HKL targetLayout() override { return GetKeyboardLayout(0); }
    bool capsLockOn() override { return capsLock; }
    bool keyDown(WORD vk) override { return down[vk]; }
    std::optional<DWORD> foregroundIntegrity() override { return foregroundLevel; }
    std::optional<DWORD> ownIntegrity() override { return ownLevel; }

    UINT send(std::span<INPUT> inputs) override {
        if (beforeSend) {
            beforeSend(sends);
        }
        ++sends;
        if (refuse) {
            return 0;
        }
        for (const INPUT& input : inputs) {
            const bool unicode = (input.ki.dwFlags & KEYEVENTF_UNICODE) != 0;
            take({unicode ? WORD{VK_PACKET} : input.ki.wVk,
                  (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0, input.ki.dwExtraInfo});
        }
        return static_cast<UINT>(inputs.size());
    }

    std::unique_ptr<KeyEventWatch> watch(KeyEventFilter filter) override {
        return std::make_unique<Watch>(*this, std::move(filter));
    }

    // The user presses or lets go of a key.
    void user(WORD vk, bool up) { take({vk, up, 0}); }

    // Runs before each send, given how many went before.
    std::function<void(int)> beforeSend;
    bool capsLock = false;
    std::optional<DWORD> foregroundLevel = SECURITY_MANDATORY_MEDIUM_RID;
    std::optional<DWORD> ownLevel = SECURITY_MANDATORY_MEDIUM_RID;
    bool refuse = false;  // as on a locked session: SendInput takes nothing
    std::array<bool, 256> down{};
    std::vector<Taken> taken;
    int sends = 0;

private:
    class Watch final : public KeyEventWatch {
    public:
        Watch(FakeSystem& system, KeyEventFilter filter) : system_(system) {
            system_.filter_ = std::move(filter);
        }
        ~Watch() override { system_.filter_ = nullptr; }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        bool settle(const std::function<bool()>& done, DWORD) override { return done(); }

    private:
        FakeSystem& system_;
    };

    void take(const KeyEvent& event) {
        if (filter_ && !filter_(event)) {
            return;
        }
        taken.push_back({event.vk, event.up, event.extraInfo != 0, down});
        down[event.vk] = !event.up;
    }

    KeyEventFilter filter_;
};

std::string keyName(WORD vk) {
    switch (vk) {
        case VK_LSHIFT:
            return "left Shift";
        case VK_RSHIFT:
            return "right Shift";
        case VK_LCONTROL:
            return "left Ctrl";
        case VK_RCONTROL:
            return "right Ctrl";
        default:
            return "key " + std::to_string(vk);
    }
}

// The state each of the keys met when `vk` went down; fails when it never did.
void expectKeyWentDownWith(Findings& findings, const FakeSystem& system, WORD vk,
                           const std::vector<std::pair<WORD, bool>>& expected) {
    for (const FakeSystem::Taken& t : system.taken) {
        if (t.vk == vk && !t.up) {
            for (const auto& [modifier, isDown] : expected) {
                if (t.met[modifier] != isDown) {
                    findings.push_back(keyName(vk) + " went down with " + keyName(modifier) +
                                       (t.met[modifier] ? " down" : " up"));
                }
            }
            return;
        }
    }
    findings.push_back(keyName(vk) + " never went down");
}

void expectDown(Findings& findings, const FakeSystem& system,
                const std::vector<std::pair<WORD, bool>>& expected, const char* when) {
    for (const auto& [vk, isDown] : expected) {
        if (system.down[vk] != isDown) {
            findings.push_back(keyName(vk) + (system.down[vk] ? " down " : " up ") + when);
        }
    }
}

// When the user lets go of a modifier key they held as a key was typed.
enum class LetGo {
    Never,
    BeforeThePress,  // after the injector looked at the keyboard, before its keys went in
    AndPressAgainBeforeThePress,
    DuringTheHold,
    AndPressAgainDuringTheHold,
    BeforeTheRelease,  // before the release's keys went in
    AfterTheRelease,
};

struct ModifierCase {
    const char* name;
    WORD held;
    LetGo letGo;
};

// At each moment, the user's key goes up (and down again where asked).
Findings heldModifier(const ModifierCase& c) {
    FakeSystem system;
    system.down[c.held] = true;
    // At `moment` the user lets go; at `andAgain`, lets go and presses again.
    const auto user = [&](LetGo moment, std::optional<LetGo> andAgain = std::nullopt) {
        if (c.letGo == moment || c.letGo == andAgain) {
            system.user(c.held, true);
        }
        if (c.letGo == andAgain) {
            system.user(c.held, false);
        }
    };
    system.beforeSend = [&](int sendsBefore) {
        if (sendsBefore == 0) {
            user(LetGo::BeforeThePress, LetGo::AndPressAgainBeforeThePress);
        } else {
            user(LetGo::BeforeTheRelease);
        }
    };
    SendInputInjector injector(system);
    Findings findings;
    if (!injector.press(u"a").empty()) {
        findings.push_back("press() reported a problem");
    }
    // a on the us layout: the A key alone for the whole hold, whatever the
    // user does with theirs meanwhile.
    expectDown(findings, system, {{'A', true}, {c.held, false}}, "during the hold");
    user(LetGo::DuringTheHold, LetGo::AndPressAgainDuringTheHold);
    expectDown(findings, system, {{'A', true}, {c.held, false}}, "during the hold");
    if (!injector.release().empty()) {
        findings.push_back("release() reported a problem");
    }
    user(LetGo::AfterTheRelease);
    expectKeyWentDownWith(findings, system, 'A', {{c.held, false}});
    const bool held = c.letGo == LetGo::Never || c.letGo == LetGo::AndPressAgainBeforeThePress ||
                      c.letGo == LetGo::AndPressAgainDuringTheHold;
    expectDown(findings, system, {{'A', false}, {c.held, held}}, "afterwards");
    return findings;
}

const std::vector<ModifierCase> kModifierCases = {
    {"held Shift stays held", VK_LSHIFT, LetGo::Never},
    {"held right Ctrl stays held", VK_RCONTROL, LetGo::Never},
    {"Shift let go before the press is not pressed again", VK_LSHIFT, LetGo::BeforeThePress},
    {"right Shift let go before the press is not pressed again", VK_RSHIFT, LetGo::BeforeThePress},
    {"Ctrl let go before the press is not pressed again", VK_LCONTROL, LetGo::BeforeThePress},
    {"right Ctrl let go before the press is not pressed again", VK_RCONTROL, LetGo::BeforeThePress},
    {"Shift let go and pressed again before the press stays held", VK_LSHIFT,
     LetGo::AndPressAgainBeforeThePress},
    {"Shift let go during the hold is not pressed again", VK_LSHIFT, LetGo::DuringTheHold},
    {"Ctrl let go during the hold is not pressed again", VK_LCONTROL, LetGo::DuringTheHold},
    {"Ctrl let go and pressed again during the hold stays held", VK_LCONTROL,
     LetGo::AndPressAgainDuringTheHold},
    {"Shift let go before the release is not pressed again", VK_LSHIFT, LetGo::BeforeTheRelease},
    {"right Ctrl let go before the release is not pressed again", VK_RCONTROL,
     LetGo::BeforeTheRelease},
    {"Shift let go after the release goes up", VK_LSHIFT, LetGo::AfterTheRelease},
};

// The key and what it needs stay down from press() to release(), and go up
// in the reverse order; a character without a key goes as a packet, down,
// then up. Nothing goes out for a release with nothing down, and a key still
// down when the injector goes is let up.
Findings keyHeldUntilRelease() {
    Findings findings;
    FakeSystem system;
    {
        SendInputInjector injector(system);
        static_cast<void>(injector.release());
        if (system.sends != 0) {
            findings.push_back("release() with nothing down sent keys");
        }
        static_cast<void>(injector.press(u"B"));
        expectDown(findings, system, {{'B', true}, {VK_LSHIFT, true}}, "during the hold of B");
        const std::size_t downAt = system.taken.size();
        static_cast<void>(injector.release());
        std::vector<WORD> ups;
        for (std::size_t i = downAt; i < system.taken.size(); ++i) {
            ups.push_back(system.taken[i].up ? system.taken[i].vk : WORD{0});
        }
        if (ups != std::vector<WORD>{'B', VK_LSHIFT}) {
            findings.push_back("B's release is not B up, then Shift up");
        }
        static_cast<void>(injector.press(u"\u00e9"));
        expectDown(findings, system, {{VK_PACKET, true}}, "during the hold of a packet");
        static_cast<void>(injector.release());
        expectDown(findings, system, {{VK_PACKET, false}}, "after the release of a packet");
        static_cast<void>(injector.press(u"a"));
    }
    expectDown(findings, system, {{'A', false}}, "after the injector went");
    return findings;
}

// Keys for a window at a higher integrity level are not sent at all; only a
// known higher level stops them.
Findings foregroundPrivilege() {
    constexpr DWORD low = SECURITY_MANDATORY_LOW_RID;
    constexpr DWORD medium = SECURITY_MANDATORY_MEDIUM_RID;
    constexpr DWORD high = SECURITY_MANDATORY_HIGH_RID;
    constexpr DWORD system = SECURITY_MANDATORY_SYSTEM_RID;
    struct Case {
        std::optional<DWORD> foreground;
        std::optional<DWORD> own;
        bool stopped;
    };
    const std::vector<Case> cases = {
        {high, medium, true},        {system, high, true},  {medium, medium, false},
        {low, medium, false},        {medium, high, false}, {std::nullopt, medium, false},
        {high, std::nullopt, false},
    };
    Findings findings;
    for (const Case& c : cases) {
        FakeSystem fake;
        fake.foregroundLevel = c.foreground;
        fake.ownLevel = c.own;
        SendInputInjector injector(fake);
        const std::u16string problem = injector.type(u"a");
        const std::string levels =
            std::to_string(c.foreground.value_or(0)) + " over " + std::to_string(c.own.value_or(0));
        if (problem.empty() == c.stopped) {
            findings.push_back("foreground " + levels + (c.stopped ? ": typed" : ": stopped"));
        }
        if (c.stopped &&
            (fake.sends != 0 || problem.find(u"Administrator") == std::u16string::npos ||
             problem != privilegeProblem(c.foreground, c.own))) {
            findings.push_back("foreground " + levels +
                               ": keys sent, or no word of the administrator");
        }
    }
    return findings;
}

// SendInput taking nothing (a locked session, the secure desktop) stops the
// cycle with a message that names both.
Findings refusedInput() {
    Findings findings;
    for (const std::u16string text : {u"a", u"\u00e9"}) {  // a key, and a Unicode packet on us
        FakeSystem fake;
        fake.refuse = true;
        SendInputInjector injector(fake);
        const std::u16string problem = injector.type(text);
        if (problem.find(u"gesperrt") == std::u16string::npos ||
            problem.find(u"Benutzerkontensteuerung") == std::u16string::npos) {
            findings.push_back("no message naming the locked session and the secure desktop");
        }
    }
    return findings;
}

// Our own level as Windows (here: Wine) reports it, and a window's.
Findings levelsAreRead() {
    Findings findings;
    const std::optional<DWORD> own = integrityLevelOf(GetCurrentProcess());
    if (!own || *own < SECURITY_MANDATORY_LOW_RID || *own > SECURITY_MANDATORY_SYSTEM_RID) {
        findings.push_back("no integrity level read for this process");
    }
    const HWND window =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (tippomat::win32::integrityLevelOfWindow(window) != own) {
        findings.push_back("the level of our own window differs from ours");
    }
    DestroyWindow(window);
    return findings;
}

}  // namespace

int main() {
    int failed = 0;
    int run = 0;
    const auto report = [&](const std::string& name, const Findings& findings) {
        ++run;
        std::printf("%s %s\n", findings.empty() ? "ok  " : "FAIL", name.c_str());
        for (const std::string& finding : findings) {
            std::printf("     %s\n", finding.c_str());
        }
        std::fflush(stdout);
        failed += findings.empty() ? 0 : 1;
    };
    for (const ModifierCase& c : kModifierCases) {
        report(c.name, heldModifier(c));
    }
    report("the key is held from press to release", keyHeldUntilRelease());
    report("a foreground window of a higher integrity level stops the keys", foregroundPrivilege());
    report("SendInput taking nothing stops the keys with the cause", refusedInput());
    report("integrity levels are read", levelsAreRead());
    std::printf("%d of %d checks failed\n", failed, run);
    return failed == 0 ? 0 : 1;
}

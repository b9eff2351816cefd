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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "windows/input_system.h"
#include "windows/input_tags.h"
#include "windows/integrity_level.h"
#include "windows/send_input_injector.h"

namespace {

using tippomat::win32::InputSystem;
using tippomat::win32::InputTags;
using tippomat::win32::integrityLevelOf;
using tippomat::win32::KeyEvent;
using tippomat::win32::KeyEventFilter;
using tippomat::win32::KeyEventWatch;
using tippomat::win32::privilegeProblem;
using tippomat::win32::SendInputInjector;

using Findings = std::vector<std::string>;

// An event that took effect, with the key state it met.
struct Taken {
    WORD vk;  // VK_PACKET for a Unicode packet
    bool up;
    bool ours;
    std::array<bool, 256> met;
};

// The keyboard's key state, changed by each event that takes effect; a
// watch's filter sees every event first, as a low-level hook does, and
// takes effect at once, as it does under Wine. Watches of several injectors
// (several Tippomats) form a chain, as hooks do: the last one set sees an
// event first, and one that keeps it back keeps it from the others. Every
// event that took effect is logged with the key state it met. Also the
// modifier keys each Tippomat holds for its characters, as they know them
// of each other.
class Keyboard {
public:
    void take(const KeyEvent& event) {
        // A filter may set or take out a watch: the chain as it was.
        const auto chain = filters;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!(**it)(event)) {
                return;
            }
        }
        taken.push_back({event.vk, event.up, event.extraInfo != 0, down});
        down[event.vk] = !event.up;
    }

    std::array<bool, 256> down{};
    std::vector<Taken> taken;
    std::vector<std::shared_ptr<KeyEventFilter>> filters;
    std::map<const void*, std::set<WORD>> tippomatModifiers;  // by Tippomat
};

// Windows as one Tippomat meets it: the keyboard (its own, or one that
// several share), its foreground window and the rest. Inputs sent while the
// foreground window is at a higher integrity level than ours are taken by
// SendInput and dropped, as Windows drops them.
class FakeSystem final : public InputSystem {
public:
    FakeSystem() : FakeSystem(ownKeyboard_) {}
    explicit FakeSystem(Keyboard& shared) : keyboard(shared) {}
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    Target target() override {
        ++looks;
        return {GetKeyboardLayout(0), capsLock, foregroundLevel};
    }
    bool keyDown(WORD vk) override { return down[vk]; }
    std::optional<DWORD> foregroundIntegrity() override {
        ++looks;
        return foregroundLevel;
    }
    std::optional<DWORD> ownIntegrity() override { return ownLevel; }

    UINT send(std::span<INPUT> inputs) override {
        if (beforeSend) {
            beforeSend(sends);
        }
        ++sends;
        if (refuse) {
            return 0;
        }
        if (foregroundLevel && ownLevel && *foregroundLevel > *ownLevel) {
            return static_cast<UINT>(inputs.size());  // dropped without a sign
        }
        for (const INPUT& input : inputs) {
            const bool unicode = (input.ki.dwFlags & KEYEVENTF_UNICODE) != 0;
            keyboard.take({unicode ? WORD{VK_PACKET} : input.ki.wVk,
                           (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0, input.ki.dwExtraInfo});
        }
        return static_cast<UINT>(inputs.size());
    }

    std::unique_ptr<KeyEventWatch> watch(KeyEventFilter filter) override {
        ++watches;
        return std::make_unique<Watch>(keyboard, std::move(filter));
    }

    bool openGuard() override {
        ++guardStarts;
        return guardStarts > guardFailures;
    }

    void guard(std::span<const INPUT> ups) override {
        guarded.clear();
        std::set<WORD>& modifiers = keyboard.tippomatModifiers[this];
        modifiers.clear();
        for (const INPUT& input : ups) {
            if ((input.ki.dwFlags & KEYEVENTF_KEYUP) == 0) {
                guardedDown = true;
            }
            guarded.push_back(input.ki.wVk);
            modifiers.insert(input.ki.wVk);
        }
        guardToldAt.push_back(taken.size());
    }

    bool heldByAnotherTippomat(WORD vk) override {
        for (const auto& [tippomat, modifiers] : keyboard.tippomatModifiers) {
            if (tippomat != this && modifiers.contains(vk)) return true;
        }
        return false;
    }

    std::optional<UINT> keyboardDelaySetting() override { return delaySetting; }

    // The user presses or lets go of a key.
    void user(WORD vk, bool up) { keyboard.take({vk, up, 0}); }
    // Another program sends a key with this tag.
    void other(WORD vk, bool up, ULONG_PTR tag) { keyboard.take({vk, up, tag}); }

private:
    Keyboard ownKeyboard_;

public:
    Keyboard& keyboard;
    std::array<bool, 256>& down = keyboard.down;
    std::vector<Taken>& taken = keyboard.taken;
    // Runs before each send, given how many went before.
    std::function<void(int)> beforeSend;
    bool capsLock = false;
    std::optional<DWORD> foregroundLevel = SECURITY_MANDATORY_MEDIUM_RID;
    std::optional<DWORD> ownLevel = SECURITY_MANDATORY_MEDIUM_RID;
    bool refuse = false;  // as on a locked session: SendInput takes nothing
    int sends = 0;
    // Looks at the foreground window (its layout, Caps Lock, its level) and
    // watches set: each a request to the Wine server under Wine.
    int looks = 0;
    int watches = 0;
    // The key guard: started how often, failing to start how often first;
    // the keys it would let up now; when it was told (events taken before).
    int guardStarts = 0;
    int guardFailures = 0;
    std::vector<WORD> guarded;
    std::vector<std::size_t> guardToldAt;
    bool guardedDown = false;  // it was given an input that presses a key
    std::optional<UINT> delaySetting = 1;

private:
    class Watch final : public KeyEventWatch {
    public:
        Watch(Keyboard& keyboard, KeyEventFilter filter)
            : keyboard_(keyboard), filter_(std::make_shared<KeyEventFilter>(std::move(filter))) {
            keyboard_.filters.push_back(filter_);
        }
        ~Watch() override { std::erase(keyboard_.filters, filter_); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        bool settle(const std::function<bool()>& done, DWORD) override { return done(); }

    private:
        Keyboard& keyboard_;
        std::shared_ptr<KeyEventFilter> filter_;
    };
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
            return vk >= 'A' && vk <= 'Z' ? std::string("key ") + static_cast<char>(vk)
                                          : "key " + std::to_string(vk);
    }
}

// The state each of the keys met whenever `vk` went down; fails when it
// never did.
void expectKeyWentDownWith(Findings& findings, const FakeSystem& system, WORD vk,
                           const std::vector<std::pair<WORD, bool>>& expected) {
    bool wentDown = false;
    for (const Taken& t : system.taken) {
        if (t.vk == vk && !t.up) {
            wentDown = true;
            for (const auto& [modifier, isDown] : expected) {
                if (t.met[modifier] != isDown) {
                    findings.push_back(keyName(vk) + " went down with " + keyName(modifier) +
                                       (t.met[modifier] ? " down" : " up"));
                }
            }
        }
    }
    if (!wentDown) {
        findings.push_back(keyName(vk) + " never went down");
    }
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
    AfterTheLookAhead,  // between lookAhead() and press()
    AndPressAgainAfterTheLookAhead,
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

// At each moment, the user's key goes up (and down again where asked); the
// window the key goes to looked at ahead of the press, as the window does
// before each tick, or not.
Findings heldModifier(const ModifierCase& c, bool lookAhead) {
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
    if (lookAhead) {
        injector.lookAhead();
    }
    user(LetGo::AfterTheLookAhead, LetGo::AndPressAgainAfterTheLookAhead);
    if (!injector.press(u"a").empty()) {
        findings.push_back("press() reported a problem");
    }
    injector.dropLookAhead();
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
    const bool held = c.letGo == LetGo::Never || c.letGo == LetGo::AndPressAgainAfterTheLookAhead ||
                      c.letGo == LetGo::AndPressAgainBeforeThePress ||
                      c.letGo == LetGo::AndPressAgainDuringTheHold;
    expectDown(findings, system, {{'A', false}, {c.held, held}}, "afterwards");
    return findings;
}

const std::vector<ModifierCase> kModifierCases = {
    {"held Shift stays held", VK_LSHIFT, LetGo::Never},
    {"held right Ctrl stays held", VK_RCONTROL, LetGo::Never},
    {"Shift let go after the look ahead is not pressed again", VK_LSHIFT, LetGo::AfterTheLookAhead},
    {"Ctrl let go and pressed again after the look ahead stays held", VK_LCONTROL,
     LetGo::AndPressAgainAfterTheLookAhead},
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

// Looked at ahead of its due time, a press asks Windows for nothing but
// SendInput (and the key state, which Windows and Wine answer from memory):
// the window the key goes to, its layout and Caps Lock, its program's level
// and, where the user holds Shift or Ctrl, the watch on the keyboard are
// taken before. The press still types what the look found: Shift for a
// capital, the user's Shift let up for a small letter, a Caps Lock that is
// on. A look is used once: a press after the next tick, not looked at
// again, looks for itself. A foreground window of a higher level found by
// the look stops the press, as one found by the press itself does.
Findings pressLookedAtAhead() {
    struct Case {
        const char* name;
        const char16_t* text;
        bool shiftHeld;
        bool capsLock;
        WORD vk;
        bool withShift;
    };
    const std::vector<Case> cases = {
        {"a", u"a", false, false, 'A', false},
        {"B", u"B", false, false, 'B', true},
        {"a with the user's Shift held", u"a", true, false, 'A', false},
        {"a with Caps Lock on", u"a", false, true, 'A', true},
        {"a packet", u"\u00e9", false, false, VK_PACKET, false},
    };
    Findings findings;
    for (const Case& c : cases) {
        const std::string name = std::string(c.name) + ": ";
        FakeSystem system;
        system.down[VK_LSHIFT] = c.shiftHeld;
        system.capsLock = c.capsLock;
        SendInputInjector injector(system);
        injector.lookAhead();
        const int looks = system.looks;
        const int watches = system.watches;
        const int sends = system.sends;
        if (!injector.press(c.text).empty()) {
            findings.push_back(name + "press() reported a problem");
        }
        if (system.looks != looks || system.watches != watches || system.sends != sends + 1) {
            findings.push_back(name + "the press asked for " +
                               std::to_string(system.looks - looks) + " looks, " +
                               std::to_string(system.watches - watches) + " watches and " +
                               std::to_string(system.sends - sends) + " sends");
        }
        injector.dropLookAhead();
        expectKeyWentDownWith(findings, system, c.vk,
                              c.vk == VK_PACKET
                                  ? std::vector<std::pair<WORD, bool>>{}
                                  : std::vector<std::pair<WORD, bool>>{{VK_LSHIFT, c.withShift}});
        static_cast<void>(injector.release());
        expectDown(findings, system, {{c.vk, false}, {VK_LSHIFT, c.shiftHeld}},
                   (name + "after the release").c_str());
        // The next press, not looked at ahead, looks for itself.
        const int looksBefore = system.looks;
        static_cast<void>(injector.type(u"a"));
        if (system.looks == looksBefore) {
            findings.push_back(name + "a later press used the old look");
        }
    }
    // The look finds a window of a higher level in front: nothing is sent.
    FakeSystem system;
    system.foregroundLevel = SECURITY_MANDATORY_HIGH_RID;
    SendInputInjector injector(system);
    injector.lookAhead();
    if (injector.press(u"a").find(u"Administrator") == std::u16string::npos || system.sends != 0) {
        findings.push_back("a higher level found by the look did not stop the press");
    }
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

// Two Tippomats, one per key: A types K (with Shift), B types j within A's
// hold. B finds A's Shift down, as if the user held it, and lets it up for
// its j, but never presses it again (that is A's to let go), and never keeps
// A's Shift back. In every order of their steps no key is left down, and
// each key went down with the Shift it needs; also where A's release was on
// its way when B set its hook, which then never sees it (x).
Findings twoInstances() {
    Findings findings;
    struct Case {
        const char* steps;  // A or B pressing (upper case) or releasing (lower case)
    };
    for (const Case c :
         {Case{"ABab"}, Case{"ABba"}, Case{"ABaAba"}, Case{"ABaAab"}, Case{"ABxb"}}) {
        Keyboard keyboard;
        FakeSystem system(keyboard);
        FakeSystem forB(keyboard);
        SendInputInjector a(system, InputTags::ofProcess(100));
        SendInputInjector b(forB, InputTags::ofProcess(200));
        for (const char* step = c.steps; *step != '\0'; ++step) {
            SendInputInjector& which = *step == 'A' || *step == 'a' || *step == 'x' ? a : b;
            // x: the hooks set now never see the release.
            const auto hooks = std::exchange(keyboard.filters, {});
            if (*step != 'x') keyboard.filters = hooks;
            const std::u16string problem =
                *step == 'A' ? which.press(u"K")
                             : (*step == 'B' ? which.press(u"j") : which.release());
            if (*step == 'x') keyboard.filters = hooks;
            if (!problem.empty()) {
                findings.push_back(std::string(c.steps) + ": a problem at " + *step);
            }
        }
        const std::string when = std::string("after ") + c.steps;
        expectKeyWentDownWith(findings, system, 'K', {{VK_LSHIFT, true}});
        expectKeyWentDownWith(findings, system, 'J', {{VK_LSHIFT, false}});
        expectDown(findings, system, {{VK_LSHIFT, false}, {'K', false}, {'J', false}},
                   when.c_str());
    }
    return findings;
}

// The release cannot arrive: a window of a higher integrity level came to the
// front during the hold (Windows would drop the keys without a sign), or the
// session was locked (SendInput takes none). The cycle is told, with the
// cause; the release is kept, nothing is pressed meanwhile, and once it can
// arrive it goes out: B and its Shift up. The user's Ctrl, let up for the
// key, is not pressed again that late.
Findings unreachableRelease() {
    struct Case {
        const char* name;
        std::function<void(FakeSystem&, bool)> block;
        std::u16string said;  // a word of the message
    };
    const std::vector<Case> cases = {
        {"a window of a higher integrity level in front",
         [](FakeSystem& s, bool on) {
             s.foregroundLevel = on ? SECURITY_MANDATORY_HIGH_RID : SECURITY_MANDATORY_MEDIUM_RID;
         },
         u"Administrator"},
        {"the session locked", [](FakeSystem& s, bool on) { s.refuse = on; }, u"gesperrt"},
    };
    Findings findings;
    for (const Case& c : cases) {
        const std::string name = std::string(c.name) + ": ";
        FakeSystem system;
        system.down[VK_LCONTROL] = true;  // the user holds Ctrl
        SendInputInjector injector(system);
        int kept = 0;
        injector.onReleaseKept = [&kept] { ++kept; };
        static_cast<void>(injector.press(u"B"));
        c.block(system, true);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::u16string problem = injector.release();
            if (problem.find(c.said) == std::u16string::npos) {
                findings.push_back(name + "the release reported no such cause");
            }
        }
        if (kept != 1 || !injector.releaseKept()) {
            findings.push_back(name + "the release was not kept, once");
        }
        if (system.guarded != std::vector<WORD>{'B', VK_LSHIFT}) {
            findings.push_back(name + "the guard no longer knows the keys that are down");
        }
        if (injector.press(u"a").empty()) {
            findings.push_back(name + "a new key pressed while the release could not arrive");
        }
        expectDown(findings, system, {{'B', true}, {VK_LSHIFT, true}, {'A', false}},
                   "while the release cannot arrive");
        c.block(system, false);
        if (!injector.release().empty() || injector.releaseKept()) {
            findings.push_back(name + "the kept release did not go out once it could");
        }
        expectDown(findings, system, {{'B', false}, {VK_LSHIFT, false}, {VK_LCONTROL, false}},
                   "once the release could arrive");
        if (!system.guarded.empty()) {
            findings.push_back(name + "the guard still has keys after the release");
        }
        if (!injector.type(u"a").empty() || system.down['A']) {
            findings.push_back(name + "the next key did not go down and up");
        }
    }
    return findings;
}

// The key guard is started at each open() (where it cannot start, the keys
// go all the same), knows the keys before they go down, and none once their
// release went in. It is never given a key to press: the user's Ctrl, pressed
// again after the key, stays the injector's own.
Findings guardToldOfEachKey() {
    Findings findings;
    FakeSystem system;
    system.guardFailures = 1;
    system.down[VK_LCONTROL] = true;
    SendInputInjector injector(system);
    for (int start = 0; start < 2; ++start) {
        if (injector.open().state != tippomat::KeyInjector::Opening::State::Ready) {
            findings.push_back("open() failed without a guard");
        }
    }
    if (system.guardStarts != 2) {
        findings.push_back("the guard was not started at each open()");
    }
    static_cast<void>(injector.press(u"B"));
    const std::size_t firstDown = [&system] {
        for (std::size_t i = 0; i < system.taken.size(); ++i) {
            if (!system.taken[i].up) return i;
        }
        return system.taken.size();
    }();
    if (system.guardToldAt.empty() || system.guardToldAt.back() > firstDown) {
        findings.push_back("the guard learned of the keys after they went down");
    }
    if (system.guarded != std::vector<WORD>{'B', VK_LSHIFT}) {
        findings.push_back("the guard was not given B and its Shift");
    }
    static_cast<void>(injector.release());
    if (!system.guarded.empty()) {
        findings.push_back("the guard still has keys after the release");
    }
    if (system.guardedDown) {
        findings.push_back("the guard was given a key to press");
    }
    return findings;
}

// Our own key guard letting the key and its Shift up during a hold (this
// process was late) is not the user letting go: the user's Shift, which they
// still hold, is pressed again at the release.
Findings ownGuardIsNotTheUser() {
    Findings findings;
    FakeSystem system;
    system.down[VK_LSHIFT] = true;
    const InputTags tags = InputTags::ofProcess(100);
    SendInputInjector injector(system, tags);
    static_cast<void>(injector.press(u"B"));
    system.other('B', true, tags.guard);
    system.other(VK_LSHIFT, true, tags.guard);
    static_cast<void>(injector.release());
    expectDown(findings, system, {{'B', false}, {VK_LSHIFT, true}}, "after the release");
    return findings;
}

// The keyboard's repeat delay, as the user set it in the control panel.
Findings repeatDelayFromTheSetting() {
    Findings findings;
    const std::vector<std::pair<std::optional<UINT>, std::int32_t>> cases = {
        {0, 250}, {1, 500}, {2, 750}, {3, 1000}, {9, 1000}, {std::nullopt, 0}};
    for (const auto& [setting, delayMs] : cases) {
        FakeSystem system;
        system.delaySetting = setting;
        SendInputInjector injector(system);
        if (injector.repeatDelayMs() != delayMs) {
            findings.push_back("setting " + std::to_string(setting.value_or(99)) + ": " +
                               std::to_string(injector.repeatDelayMs()) + " ms");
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
        report(c.name, heldModifier(c, false));
        report(std::string(c.name) + " (looked at ahead)", heldModifier(c, true));
    }
    report("a press looked at ahead asks for nothing but SendInput", pressLookedAtAhead());
    report("the key is held from press to release", keyHeldUntilRelease());
    report("a foreground window of a higher integrity level stops the keys", foregroundPrivilege());
    report("SendInput taking nothing stops the keys with the cause", refusedInput());
    report("two Tippomats leave no Shift down", twoInstances());
    report("a release that cannot arrive is kept and sent once it can", unreachableRelease());
    report("the key guard knows each key while it is down", guardToldOfEachKey());
    report("our own key guard's release is not the user's", ownGuardIsNotTheUser());
    report("the repeat delay follows the keyboard setting", repeatDelayFromTheSetting());
    report("integrity levels are read", levelsAreRead());
    std::printf("%d of %d checks failed\n", failed, run);
    return failed == 0 ? 0 : 1;
}

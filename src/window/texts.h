#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "schedule/bound_problem.h"

// Every text the user reads, in one place: the window's own texts, the
// tooltip, the names screen readers announce, and the messages that say why
// the cycle stopped or did not start. Both front ends and every keystroke
// path take their texts from here.
//
// The window's texts stand as the window was drawn; everything else is
// complete German prose (what happened, what to do) with German quotation
// marks „…“. A message that sends the user back to Command2 names its caption
// through againOnStart(), so the message and the button always agree.

namespace tippomat::texts {

// Joins the parts of a message.
[[nodiscard]] inline std::u16string join(std::initializer_list<std::u16string_view> parts) {
    std::u16string text;
    for (const std::u16string_view part : parts) {
        text += part;
    }
    return text;
}

// ---- The window as it was drawn

inline constexpr std::u16string_view kCaption =
    u"Tippomat";  // the window's, and its message boxes'
inline constexpr std::u16string_view kEvery = u"Alle";
inline constexpr std::u16string_view kTo = u"bis";
inline constexpr std::u16string_view kSeconds = u"Sekunden";
inline constexpr std::u16string_view kKey = u"Taste";
inline constexpr std::u16string_view kPress = u"drücken.";
inline constexpr std::u16string_view kNoKeyYet = u"'none'";  // Label1 until a key is chosen
inline constexpr std::u16string_view kKeyPrompt =
    u"Press an Ascii-Key";  // Label1 while a key is awaited
inline constexpr std::u16string_view kChooseKey = u"Taste neu festlegen";
inline constexpr std::u16string_view kStart = u"Start";  // Command2 while the cycle is stopped
inline constexpr std::u16string_view kStopp =
    u"Stopp";  // Command2 while it runs (or the desktop asks)

// ---- Command2's tooltip while it reads "Stopp": what F6 does on this
// desktop. From every window; on a Wayland session whose desktop has no
// shortcuts for every window, from the windows of X11 programs (this one's
// own among them); not at all, and why; or not known yet while the desktop
// asks. Without a tooltip while the cycle is stopped.

inline constexpr std::u16string_view kStopKeyToolTip = u"Stopp – auch mit F6 aus jedem Fenster";
// The same where the desktop describes the key in words of its own ("F6",
// "Press F6", a key the user chose instead), which are quoted as they come.
[[nodiscard]] inline std::u16string stopKeyToolTip(std::u16string_view trigger) {
    if (trigger.empty() || trigger == u"F6") {
        return std::u16string(kStopKeyToolTip);
    }
    return join({u"Stopp – auch aus jedem Fenster mit dem Tastenkürzel „", trigger, u"“"});
}
inline constexpr std::u16string_view kStopKeyToolTipX11Only =
    u"Stopp – auch mit F6, solange ein X11-Fenster den Fokus hat (auch dieses)";
inline constexpr std::u16string_view kStopKeyToolTipAsking =
    u"Stopp – ob auch F6 Tippomat anhält, fragt der Desktop gerade";
inline constexpr std::u16string_view kStopKeyTakenElsewhere =
    u"Stopp – F6 ist hier nicht verfügbar: Ein anderes Programm belegt die Taste";
inline constexpr std::u16string_view kStopKeyRefused =
    u"Stopp – F6 ist hier nicht verfügbar: Das Tastenkürzel wurde im Dialog des Desktops nicht "
    u"erlaubt";
inline constexpr std::u16string_view kStopKeyNotOffered =
    u"Stopp – F6 ist hier nicht verfügbar: Der Desktop bietet keine Tastenkürzel für alle Fenster "
    u"an";
inline constexpr std::u16string_view kStopKeyLost =
    u"Stopp – F6 ist hier nicht mehr verfügbar: Der Desktop hat das Tastenkürzel zurückgenommen";

// ---- What screen readers announce beyond what the window shows

inline constexpr std::u16string_view kFirstBoundName = u"Erste Grenze der Wartezeit in Sekunden";
inline constexpr std::u16string_view kSecondBoundName = u"Zweite Grenze der Wartezeit in Sekunden";
inline constexpr std::u16string_view kBoundsDescription =
    u"Alle … bis … Sekunden. Vor jedem Tastendruck wartet Tippomat eine zufällige Zeit zwischen "
    u"der "
    u"ersten und der zweiten Grenze; zwei gleiche Grenzen ergeben eine feste Wartezeit.";

// ---- Messages
//
// One word for one thing: keys are "getippt" (typed), never "gesendet"; the
// display is the "X11-Anzeige" and the session the "X11-Sitzung". Fields are
// named by the word the user sees before them. Every message that stops the
// cycle ends with what to do next.

// The way back after a stop: `before`, then "erneut auf „Start“ klicken",
// then `after` (the end of the sentence).
[[nodiscard]] inline std::u16string againOnStart(std::u16string_view before,
                                                 std::u16string_view after = u".") {
    return join({before, u"erneut auf „", kStart, u"“ klicken", after});
}

// The word before a bound field in the window, which names the field in
// messages: "Alle" before the first, "bis" before the second.
[[nodiscard]] constexpr std::u16string_view fieldWord(BoundField field) {
    return field == BoundField::First ? kEvery : kTo;
}

// The longest wait in whole seconds: the 32-bit millisecond limit.
inline constexpr std::int32_t kLongestWaitSeconds = std::numeric_limits<std::int32_t>::max() / 1000;
static_assert(kLongestWaitSeconds > 24 * 86400 && kLongestWaitSeconds < 25 * 86400,
              "the messages call the longest wait \"knapp 25 Tage\"");

// A whole number grouped in threes, as German writes numbers: with dots, or
// with narrow no-break spaces where the dot is the user's decimal separator,
// so that no one reads the groups as a fraction and types them as one.
[[nodiscard]] inline std::u16string groupedNumber(std::int32_t value, char16_t separator) {
    const char16_t group = separator == u'.' ? u'\u202F' : u'.';
    std::u16string digits;
    for (const char c : std::to_string(value)) {
        digits += static_cast<char16_t>(c);
    }
    std::u16string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += group;
        }
        text += digits[i];
    }
    return text;
}

// A bound that cannot be used for a wait, naming its field. `separator` is
// the decimal separator the user types.
[[nodiscard]] inline std::u16string boundMessage(const BoundProblem& problem, char16_t separator) {
    const std::u16string inField = join({u"Im Feld nach „", fieldWord(problem.field), u"“ steht "});
    switch (problem.fault) {
        case BoundFault::NotANumber:
            return againOnStart(join({inField,
                                      u"keine Zahl. Bitte dort die Sekunden als Zahl eingeben "
                                      u"(zum Beispiel 1",
                                      std::u16string_view(&separator, 1), u"5) und "}));
        case BoundFault::Negative:
            return againOnStart(join(
                {inField, u"eine negative Zahl. Bitte dort 0 oder mehr Sekunden eingeben und "}));
        case BoundFault::TooLarge:
            return againOnStart(join({inField, u"eine zu große Zahl: Tippomat wartet höchstens ",
                                      groupedNumber(kLongestWaitSeconds, separator),
                                      u" Sekunden (knapp 25 Tage). Bitte dort eine kleinere "
                                      u"Zahl eingeben und "}));
    }
    return {};
}

// What Tippomat does when a keystroke path cannot type.
inline constexpr std::u16string_view kStopped = u"Tippomat ist angehalten.";

// A keystroke path that cannot type, said as `cause`, what Tippomat does
// about it, and `remedy`.
[[nodiscard]] inline std::u16string cannotType(std::u16string_view cause,
                                               std::u16string_view remedy) {
    return join({u"Tippomat kann keine Tasten tippen: ", cause, u" ", kStopped, u" ", remedy});
}

// -- The X11 path (XTest on the display the window runs on); `display` is the
// display's name.

[[nodiscard]] inline std::u16string x11DisplayUnreachable(std::u16string_view display) {
    return cannotType(
        join({u"Die Verbindung zur X11-Anzeige „", display, u"“ lässt sich nicht öffnen."}),
        againOnStart(u"Bitte prüfen, ob die X11-Sitzung noch läuft, und dann "));
}

[[nodiscard]] inline std::u16string x11NoXtest(std::u16string_view display) {
    return cannotType(
        join({u"Der X-Server der X11-Anzeige „", display,
              u"“ bietet die Erweiterung XTEST nicht an, über die Tippomat tippt."}),
        u"Bitte Tippomat in einer X11-Sitzung starten, deren X-Server XTEST anbietet (Xorg und "
        u"Xvfb tun das, außer sie wurden mit „-extension XTEST“ gestartet).");
}

[[nodiscard]] inline std::u16string x11NoXkb(std::u16string_view display) {
    return cannotType(
        join({u"Der X-Server der X11-Anzeige „", display,
              u"“ bietet die Erweiterung XKEYBOARD nicht an, aus der Tippomat die "
              u"Tastaturbelegung liest."}),
        u"Bitte Tippomat in einer X11-Sitzung starten, deren X-Server XKEYBOARD anbietet (Xorg "
        u"und Xvfb tun das, außer sie wurden mit „-kb“ oder „-extension XKEYBOARD“ gestartet).");
}

[[nodiscard]] inline std::u16string x11NoKeymap(std::u16string_view display) {
    return cannotType(
        join({u"Der X-Server der X11-Anzeige „", display,
              u"“ gibt seine Tastaturbelegung nicht heraus."}),
        againOnStart(
            u"Bitte die Tastaturbelegung neu setzen (zum Beispiel mit setxkbmap) und dann "));
}

// The layout has no key for `character`, and no keycode is free to carry it
// for a moment.
[[nodiscard]] inline std::u16string x11NoKeyFor(std::u16string_view character) {
    return join({u"Tippomat kann „", character,
                 u"“ nicht tippen: Die Tastaturbelegung, die gerade gilt, hat keine Taste für "
                 u"dieses Zeichen, und es ist kein Tastencode frei, auf den Tippomat es für einen "
                 u"Moment legen könnte (alle sind mit Zeichen belegt). ",
                 kStopped, u" ",
                 againOnStart(
                     u"Bitte eine Tastaturbelegung mit diesem Zeichen wählen oder einen Tastencode "
                     u"freigeben (zum Beispiel mit xmodmap) und dann ")});
}

// A Wayland session whose keys take the X11 path: told once, when it is chosen.
inline constexpr std::u16string_view kX11OnlyOnWayland =
    u"Diese Sitzung läuft unter Wayland, und der Compositor bietet weder eine virtuelle Tastatur "
    u"noch das RemoteDesktop-Portal an. Tippomat tippt seine Tasten deshalb über X11 (XWayland); "
    u"diese erreichen nur Fenster von X11-Programmen, nicht die Fenster von Wayland-Programmen. "
    u"Als Ziel bitte ein Fenster eines X11-Programms wählen.";

// A Wayland session without an X display (the window on Wayland itself)
// whose compositor offers neither a virtual keyboard nor the RemoteDesktop
// portal: no path is left.
[[nodiscard]] inline std::u16string waylandNoWayIn() {
    return cannotType(
        u"Diese Sitzung läuft unter Wayland ohne X11-Anzeige (XWayland), und der Compositor "
        u"bietet weder eine virtuelle Tastatur noch das RemoteDesktop-Portal an.",
        u"Bitte XWayland einschalten und Tippomat neu starten (es tippt dann über X11 in die "
        u"Fenster von X11-Programmen) oder Tippomat auf einem Desktop starten, der eines von "
        u"beiden anbietet.");
}

// -- The Wayland path (the compositor's virtual keyboard)

inline constexpr std::u16string_view kWaylandLost =
    u"Die Verbindung zum Wayland-Compositor ist abgebrochen: Tippomat kann keine Tasten mehr "
    u"tippen. Bitte Tippomat schließen und in der laufenden Sitzung neu starten.";

// The compositor no longer gives the virtual keyboard it gave before. A new
// start of the program chooses its path again and finds another one.
inline constexpr std::u16string_view kWaylandRefused =
    u"Der Wayland-Compositor gibt Tippomat keine virtuelle Tastatur mehr, über die es tippen "
    u"könnte. Tippomat ist angehalten. Bitte Tippomat schließen und neu starten: Es tippt dann "
    u"auf einem anderen Weg (über das RemoteDesktop-Portal des Desktops oder über X11).";

[[nodiscard]] inline std::u16string waylandUnanswered() {
    return againOnStart(
        u"Der Wayland-Compositor antwortet nicht: Tippomat konnte in drei Sekunden keine "
        u"virtuelle Tastatur einrichten und tippt keine Tasten. Bitte ",
        u", sobald der Desktop wieder reagiert.");
}

// The compositor stopped reading: the keys still waiting were dropped.
[[nodiscard]] inline std::u16string waylandStalled() {
    return againOnStart(
        u"Der Wayland-Compositor nimmt keine Tasten mehr an (er reagiert nicht oder ist "
        u"überlastet). Tippomat hat das Tippen beendet und die noch wartenden Tasten "
        u"verworfen, damit keine Taste verspätet ankommt. Bitte ",
        u", sobald der Desktop wieder reagiert.");
}

// libxkbcommon could not compile the keyboard's keymap, which takes its
// types and rules from the XKB data.
[[nodiscard]] inline std::u16string waylandKeymapNotMade() {
    return againOnStart(
        u"Tippomat konnte die Tastaturbelegung für die virtuelle Tastatur nicht anlegen: "
        u"libxkbcommon fand die XKB-Tastaturdaten unter /usr/share/X11/xkb nicht vollständig. "
        u"Bitte das Paket xkb-data neu installieren (Debian, Ubuntu: „sudo apt install "
        u"--reinstall xkb-data“) und dann ");
}

[[nodiscard]] inline std::u16string waylandKeymapNotPassed() {
    return againOnStart(
        u"Tippomat konnte die Tastaturbelegung für die virtuelle Tastatur nicht an den "
        u"Wayland-Compositor übergeben, weil gerade nicht genug Arbeitsspeicher frei war. Bitte "
        u"andere Programme schließen und ");
}

// -- The RemoteDesktop portal (GNOME, KDE): the desktop asks the user. A
// `detail` is what the desktop said, added when it said something.

[[nodiscard]] inline std::u16string withDesktopDetail(std::u16string text,
                                                      std::u16string_view detail) {
    if (!detail.empty()) {
        text += join({u" (Meldung des Desktops: ", detail, u")"});
    }
    return text;
}

// After a question that did not end in a session.
[[nodiscard]] inline std::u16string askAgain(std::u16string_view cause) {
    return againOnStart(join({cause, u" Zum Tippen bitte "}),
                        u" und die Fernsteuerung im Dialog des Desktops erlauben.");
}

// After a session that ended during a run.
[[nodiscard]] inline std::u16string sessionOver(std::u16string_view cause) {
    return againOnStart(join({cause, u" Zum Weitertippen bitte "}),
                        u"; der Desktop fragt dann noch einmal nach der Erlaubnis.");
}

[[nodiscard]] inline std::u16string portalMissing(std::u16string_view detail) {
    return withDesktopDetail(
        againOnStart(
            u"Tippomat kann in dieser Wayland-Sitzung keine Tasten tippen: Der Desktop bietet "
            u"keine Fernsteuerung an (das Portal org.freedesktop.portal.RemoteDesktop fehlt). "
            u"Bitte xdg-desktop-portal mit dem Portal des Desktops installieren (GNOME: "
            u"xdg-desktop-portal-gnome, KDE Plasma: xdg-desktop-portal-kde), ab- und wieder "
            u"anmelden und "),
        detail);
}

[[nodiscard]] inline std::u16string portalRefused() {
    return askAgain(u"Die Fernsteuerung wurde nicht erlaubt, deshalb tippt Tippomat keine Tasten.");
}

// The desktop allowed a session without the keyboard. GNOME's dialog
// (xdg-desktop-portal-gnome 43) asks for it with a switch, German
// „Fernzugriff zulassen“, English "Allow remote interaction", and its
// button „Freigeben“ ("Share"); KDE's dialog allows all or nothing.
[[nodiscard]] inline std::u16string portalWithoutKeyboard() {
    return againOnStart(
        u"Der Desktop hat die Fernsteuerung ohne die Tastatur erlaubt, deshalb kann Tippomat "
        u"keine Tasten tippen. Bitte ",
        u" und im Dialog des Desktops auch die Tastatur freigeben: unter GNOME den Schalter "
        u"„Fernzugriff zulassen“ (englisch „Allow remote interaction“) einschalten und dann "
        u"„Freigeben“ wählen.");
}

[[nodiscard]] inline std::u16string portalTimedOut() {
    return askAgain(
        u"Der Desktop hat nicht rechtzeitig auf die Anfrage zur Fernsteuerung geantwortet, deshalb "
        u"tippt Tippomat keine Tasten.");
}

[[nodiscard]] inline std::u16string portalClosedEarly() {
    return askAgain(
        u"Die Fernsteuerung wurde vom Desktop beendet, noch bevor sie begann, deshalb tippt "
        u"Tippomat keine Tasten.");
}

[[nodiscard]] inline std::u16string portalFailed(std::u16string_view detail) {
    return withDesktopDetail(
        againOnStart(
            u"Der Desktop konnte die Fernsteuerung nicht einrichten, deshalb tippt Tippomat keine "
            u"Tasten. Bitte ",
            u"; hilft das nicht, bitte vom Desktop ab- und wieder anmelden und Tippomat neu "
            u"starten."),
        detail);
}

[[nodiscard]] inline std::u16string portalEnded() {
    return sessionOver(
        u"Die Fernsteuerung wurde vom Desktop beendet, deshalb tippt Tippomat keine Tasten mehr.");
}

// The key guard ended the session: Tippomat was stopped while a key was down.
[[nodiscard]] inline std::u16string portalHungUp() {
    return sessionOver(
        u"Tippomat war angehalten, während es eine Taste gedrückt hielt. Damit der Desktop die "
        u"Taste nicht immer weiter wiederholt, hat Tippomats Tastenwächter die Fernsteuerung "
        u"beendet; Tippomat tippt deshalb keine Tasten mehr.");
}

[[nodiscard]] inline std::u16string portalKeyRefused(std::u16string_view detail) {
    return sessionOver(
        join({u"Der Desktop hat eine Taste von Tippomat abgewiesen (Meldung des Desktops: ", detail,
              u"). Tippomat hat die Fernsteuerung deshalb beendet und tippt keine Tasten mehr."}));
}

// -- The Windows path (SendInput)

// The session is locked, or the secure desktop shows.
[[nodiscard]] inline std::u16string windowsTakesNoInput() {
    return cannotType(
        u"Windows nimmt gerade keine Tastendrücke an, etwa weil die Sitzung gesperrt ist oder "
        u"ein geschützter Dialog wie die Frage der Benutzerkontensteuerung offen ist.",
        againOnStart(u"Bitte die Sitzung entsperren oder den Dialog schließen und dann "));
}

// The foreground window's program runs at a higher integrity level.
[[nodiscard]] inline std::u16string windowsHigherPrivilege() {
    return cannotType(
        u"Das Fenster im Vordergrund gehört zu einem Programm, das mit höheren Rechten läuft als "
        u"Tippomat (zum Beispiel als Administrator), und Windows lässt Tasten von Tippomat dort "
        u"nicht ankommen.",
        againOnStart(u"Bitte Tippomat ebenfalls als Administrator starten oder ein anderes Fenster "
                     u"in den Vordergrund holen und dann "));
}

// -- The Linux program's start, on its error output

inline constexpr std::u16string_view kNoDisplaySet =
    u"Tippomat findet keine grafische Sitzung: Weder die Umgebungsvariable DISPLAY (eine "
    u"X11-Anzeige) noch WAYLAND_DISPLAY (ein Wayland-Compositor) ist gesetzt. Bitte Tippomat aus "
    u"der grafischen Sitzung heraus starten oder DISPLAY auf die X11-Anzeige setzen, zum Beispiel "
    u"„DISPLAY=:0 tippomat“.";

[[nodiscard]] inline std::u16string displayUnreachable(std::u16string_view display) {
    return join({u"Tippomat kann die X11-Anzeige „", display,
                 u"“ (aus DISPLAY) nicht öffnen. Bitte prüfen, ob die grafische Sitzung dieser "
                 u"Anzeige läuft und Tippomat sie nutzen darf (XAUTHORITY), oder DISPLAY auf eine "
                 u"laufende X11-Anzeige setzen."});
}

// No X display, but a Wayland compositor, and Qt cannot open a window there:
// its Wayland platform plugin is not installed.
[[nodiscard]] inline std::u16string waylandWindowUnavailable(std::u16string_view compositor) {
    return join(
        {u"Tippomat kann sein Fenster nicht öffnen: Es ist keine X11-Anzeige erreichbar, "
         u"und auf dem Wayland-Compositor „",
         compositor,
         u"“ (aus WAYLAND_DISPLAY) fehlt Qt das Plugin für Wayland. Bitte das Paket "
         u"qt6-wayland installieren (Debian, Ubuntu: „sudo apt install qt6-wayland“) oder "
         u"XWayland einschalten und Tippomat neu starten."});
}

}  // namespace tippomat::texts

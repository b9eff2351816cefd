#pragma once

#include <initializer_list>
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

// ---- Command2's tooltip while F6 stops the cycle: from every window, or, on
// a Wayland session, from the windows of X11 programs (this one's own among
// them).

inline constexpr std::u16string_view kStopKeyToolTip = u"Stopp – auch mit F6 aus jedem Fenster";
inline constexpr std::u16string_view kStopKeyToolTipX11Only =
    u"Stopp – auch mit F6, solange ein X11-Fenster den Fokus hat (auch dieses)";

// ---- What screen readers announce beyond what the window shows

inline constexpr std::u16string_view kFirstBoundName = u"Erste Grenze der Wartezeit in Sekunden";
inline constexpr std::u16string_view kSecondBoundName = u"Zweite Grenze der Wartezeit in Sekunden";
inline constexpr std::u16string_view kBoundsDescription =
    u"Alle … bis … Sekunden. Vor jedem Tastendruck wartet Tippomat eine zufällige Zeit zwischen "
    u"der "
    u"ersten und der zweiten Grenze; zwei gleiche Grenzen ergeben eine feste Wartezeit.";

// ---- Messages

// The way back after a stop: `before`, then "erneut auf „Start“ klicken",
// then `after` (the end of the sentence).
[[nodiscard]] inline std::u16string againOnStart(std::u16string_view before,
                                                 std::u16string_view after = u".") {
    return join({before, u"erneut auf „", kStart, u"“ klicken", after});
}

// A bound that cannot be used for a wait, naming its field. The separator is
// the one the user types, for the largest allowed value.
[[nodiscard]] inline std::u16string boundMessage(const BoundProblem& problem, char16_t separator) {
    const std::u16string_view field = problem.field == BoundField::First ? u"ersten" : u"zweiten";
    switch (problem.fault) {
        case BoundFault::NotANumber:
            return join({u"Bitte im ", field, u" Feld eine Zahl eingeben."});
        case BoundFault::Negative:
            return join({u"Die Sekunden im ", field, u" Feld dürfen nicht negativ sein."});
        case BoundFault::TooLarge:
            return join({u"Die Zahl im ", field, u" Feld ist zu groß. Höchstens 2147483",
                         std::u16string_view(&separator, 1), u"647 Sekunden sind möglich."});
    }
    return {};
}

// What Tippomat does when a keystroke path cannot type.
inline constexpr std::u16string_view kNothingTyped =
    u"Tippomat bleibt angehalten, es wird nichts getippt.";

// A keystroke path that cannot type, said as `cause`, what Tippomat does
// about it, and `remedy`.
[[nodiscard]] inline std::u16string cannotSend(std::u16string_view cause,
                                               std::u16string_view remedy) {
    return join({u"Tippomat kann keine Tasten senden: ", cause, u" ", kNothingTyped, u" ", remedy});
}

// -- The X11 path (XTest on the display the window runs on); `display` is the
// display's name.

[[nodiscard]] inline std::u16string x11DisplayUnreachable(std::u16string_view display) {
    return cannotSend(
        join({u"Die Verbindung zur X-Anzeige „", display, u"“ lässt sich nicht öffnen."}),
        againOnStart(u"Bitte prüfen, ob die X-Sitzung noch läuft, und dann "));
}

[[nodiscard]] inline std::u16string x11NoXtest(std::u16string_view display) {
    return cannotSend(
        join({u"Der X-Server der Anzeige „", display,
              u"“ bietet die Erweiterung XTEST nicht an, über die Tippomat die Tasten sendet."}),
        u"Bitte Tippomat in einer X-Sitzung starten, deren X-Server XTEST anbietet (Xorg und "
        u"Xvfb tun das, solange sie nicht mit „-extension XTEST“ gestartet werden).");
}

[[nodiscard]] inline std::u16string x11NoXkb(std::u16string_view display) {
    return cannotSend(
        join({u"Der X-Server der Anzeige „", display,
              u"“ bietet die Erweiterung XKEYBOARD nicht an, aus der Tippomat die "
              u"Tastaturbelegung liest."}),
        u"Bitte Tippomat in einer X-Sitzung starten, deren X-Server XKEYBOARD anbietet (Xorg "
        u"und Xvfb tun das, solange sie nicht mit „-kb“ oder „-extension XKEYBOARD“ gestartet "
        u"werden).");
}

[[nodiscard]] inline std::u16string x11NoKeymap(std::u16string_view display) {
    return cannotSend(
        join({u"Der X-Server der Anzeige „", display,
              u"“ gibt seine Tastaturbelegung nicht heraus."}),
        againOnStart(
            u"Bitte die Tastaturbelegung neu setzen (zum Beispiel mit setxkbmap) und dann "));
}

// The layout has no key for `character`, and no keycode is free to carry it
// for a moment.
[[nodiscard]] inline std::u16string x11NoKeyFor(std::u16string_view character) {
    return join({u"Tippomat kann „", character,
                 u"“ nicht tippen: Die Tastaturbelegung, die gerade gilt, hat keine Taste für "
                 u"dieses Zeichen, "
                 u"und es ist kein freier Tastencode übrig, auf den Tippomat es für einen Moment "
                 u"legen könnte "
                 u"(alle sind mit Zeichen belegt). ",
                 kNothingTyped, u" ",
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

// -- The Wayland path (the compositor's virtual keyboard)

inline constexpr std::u16string_view kWaylandLost =
    u"Die Verbindung zum Wayland-Compositor ist abgebrochen: Tippomat kann keine Tasten mehr "
    u"tippen. Bitte Tippomat in der laufenden Sitzung neu starten.";

[[nodiscard]] inline std::u16string waylandRefused() {
    return againOnStart(
        u"Der Wayland-Compositor hat Tippomat keine virtuelle Tastatur gegeben, Tasten können "
        u"nicht getippt werden. Bitte in den Einstellungen des Compositors virtuelle "
        u"Tastaturen für Tippomat erlauben und danach ");
}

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

inline constexpr std::u16string_view kWaylandKeymapNotMade =
    u"Tippomat konnte die Tastaturbelegung für die virtuelle Tastatur nicht anlegen "
    u"(libxkbcommon). Bitte die Installation von Tippomat prüfen.";

[[nodiscard]] inline std::u16string waylandKeymapNotPassed() {
    return againOnStart(
        u"Tippomat konnte die Tastaturbelegung für die virtuelle Tastatur nicht an den "
        u"Wayland-Compositor übergeben (kein Speicher). Bitte andere Programme schließen und ");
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
    return againOnStart(join({cause, u" Zum Tippen "}),
                        u" und die Fernsteuerung im Dialog des Desktops erlauben.");
}

// After a session that ended during a run.
[[nodiscard]] inline std::u16string sessionOver(std::u16string_view cause) {
    return againOnStart(join({cause, u" Zum Weitertippen "}),
                        u"; der Desktop fragt dann noch einmal nach der Erlaubnis.");
}

[[nodiscard]] inline std::u16string portalMissing(std::u16string_view detail) {
    return withDesktopDetail(
        againOnStart(
            u"Tippomat kann in dieser Wayland-Sitzung keine Tasten senden: Der Desktop bietet "
            u"keine "
            u"Fernsteuerung an (das Portal org.freedesktop.portal.RemoteDesktop fehlt). Bitte "
            u"xdg-desktop-portal mit dem Portal des Desktops installieren (GNOME: "
            u"xdg-desktop-portal-gnome, KDE Plasma: xdg-desktop-portal-kde), neu anmelden und "),
        detail);
}

[[nodiscard]] inline std::u16string portalRefused() {
    return askAgain(
        u"Die Fernsteuerung wurde nicht erlaubt, deshalb sendet Tippomat keine Tasten.");
}

[[nodiscard]] inline std::u16string portalWithoutKeyboard() {
    return askAgain(
        u"Der Desktop hat die Fernsteuerung ohne die Tastatur erlaubt, deshalb kann Tippomat keine "
        u"Tasten senden.");
}

[[nodiscard]] inline std::u16string portalTimedOut() {
    return askAgain(
        u"Der Desktop hat nicht rechtzeitig auf die Anfrage zur Fernsteuerung geantwortet, deshalb "
        u"sendet Tippomat keine Tasten.");
}

[[nodiscard]] inline std::u16string portalClosedEarly() {
    return askAgain(
        u"Die Fernsteuerung wurde vom Desktop beendet, noch bevor sie begann, deshalb sendet "
        u"Tippomat keine Tasten.");
}

[[nodiscard]] inline std::u16string portalFailed(std::u16string_view detail) {
    return withDesktopDetail(
        againOnStart(
            u"Der Desktop konnte die Fernsteuerung nicht einrichten, deshalb sendet Tippomat keine "
            u"Tasten. Bitte ",
            u"; hilft das nicht, die Sitzung neu starten."),
        detail);
}

[[nodiscard]] inline std::u16string portalEnded() {
    return sessionOver(
        u"Die Fernsteuerung wurde vom Desktop beendet, deshalb sendet Tippomat keine Tasten mehr.");
}

[[nodiscard]] inline std::u16string portalKeyRefused(std::u16string_view detail) {
    return sessionOver(
        join({u"Der Desktop hat eine Taste von Tippomat abgewiesen (Meldung des Desktops: ", detail,
              u"). Tippomat hat die Fernsteuerung deshalb beendet und sendet keine Tasten mehr."}));
}

// -- The Windows path (SendInput)

// The session is locked, or the secure desktop shows.
[[nodiscard]] inline std::u16string windowsTakesNoInput() {
    return cannotSend(
        u"Windows nimmt gerade keine Tastendrücke an. So ist es, solange die Sitzung gesperrt ist "
        u"oder ein geschützter Dialog wie die Frage der Benutzerkontensteuerung offen ist.",
        againOnStart(u"Bitte die Sitzung entsperren oder den Dialog schließen und dann "));
}

// The foreground window's program runs at a higher integrity level.
[[nodiscard]] inline std::u16string windowsHigherPrivilege() {
    return cannotSend(
        u"Das Fenster im Vordergrund gehört zu einem Programm, das mit höheren Rechten läuft als "
        u"Tippomat (zum Beispiel als Administrator), und Windows lässt Tasten von Tippomat dort "
        u"nicht ankommen.",
        againOnStart(u"Bitte Tippomat ebenfalls als Administrator starten oder ein anderes Fenster "
                     u"in den Vordergrund holen und dann "));
}

// -- The Linux program's start, on its error output

inline constexpr std::u16string_view kNoDisplaySet =
    u"Tippomat braucht eine X11-Anzeige, aber DISPLAY ist nicht gesetzt.";

[[nodiscard]] inline std::u16string displayUnreachable(std::u16string_view display) {
    return join({u"Tippomat kann die X11-Anzeige „", display, u"“ nicht öffnen."});
}

}  // namespace tippomat::texts

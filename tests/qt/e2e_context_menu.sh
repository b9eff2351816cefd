#!/usr/bin/env bash
# Qt's own texts in the desktop's language: the context menu of a bound field
# in a German locale reads "Rückgängig", "Kopieren", "Einfügen" (Qt's German
# translation, qt6-translations-l10n), as a screen reader gets it through
# AT-SPI and on a screenshot; in an English (C) locale it stays English, as
# the edit controls' menu on an English Windows.
export LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

BUS_PID=
stop_session() {
    cleanup
    [ -z "$BUS_PID" ] || kill "$BUS_PID" 2>/dev/null || true
}
trap stop_session EXIT

# A private session bus with its own accessibility bus.
bus=$(dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/../support/isolated-session-bus.conf" \
    --fork --nopidfile --print-address=1 --print-pid=1)
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS
BUS_PID=$(sed -n 2p <<<"$bus")
unset AT_SPI_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_OUT/at-spi-bus.log" 2>&1 &
start_xvfb

# menu_items LOCALE: starts Tippomat in LOCALE, opens the first field's
# context menu with a right click, screenshots it, prints its items.
menu_items() {
    start_app QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL="$1" LANG="$1" LANGUAGE=
    focus_app
    pointer_to $((APP_X + CTL_L[Text1] + CTL_W[Text1] / 2)) $((APP_Y + CTL_T[Text1] + CTL_H[Text1] / 2))
    xdotool click 3
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/e2e_context_menu.py" "$APP_PID" >"$E2E_OUT/menu-$1.txt" || true
    screenshot "context-menu-$1" "400x220+$(( APP_X + CTL_L[Text1] ))+$(( APP_Y + CTL_T[Text1] ))"
    press Escape
    stop_app
    echo "menu in $1: $(paste -sd '|' "$E2E_OUT/menu-$1.txt")"
}

# in_menu LOCALE ITEM...: each item is one of the menu's; an item's name is
# its text, a tab and its shortcut.
in_menu() {
    local locale=$1 item
    shift
    for item in "$@"; do
        cut -f 1 "$E2E_OUT/menu-$locale.txt" | grep -qxF -- "$item" || return 1
    done
}

log "German locale"
menu_items de_DE.UTF-8
check "the menu reads Rückgängig, Ausschneiden, Kopieren, Einfügen, Löschen, Alles auswählen" \
    in_menu de_DE.UTF-8 Rückgängig Ausschneiden Kopieren Einfügen Löschen "Alles auswählen"
check "no English item left" bash -c "! cut -f 1 '$E2E_OUT/menu-de_DE.UTF-8.txt' | grep -qxE 'Undo|Redo|Cut|Copy|Paste|Delete|Select All'"
check "the shortcuts read Strg: Kopieren, Strg+C" grep -qxF $'Kopieren\tStrg+C' "$E2E_OUT/menu-de_DE.UTF-8.txt"

log "English (C) locale"
menu_items C.UTF-8
check "the menu reads Undo, Copy, Paste" in_menu C.UTF-8 Undo Copy Paste
finish

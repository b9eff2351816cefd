# shellcheck shell=bash
# Sourced by the Windows tests, benchmarks and script/run: a Wine prefix.
#   prepare_wine_prefix [DIR]
#       exports WINEPREFIX (DIR, else WINEPREFIX as set, else a fresh
#       temporary folder), WINEARCH=win64, WINEDEBUG=-all and no Mono or Gecko
#       installer dialogs; keeps a Wine server up between the many short runs
#       and makes the prefix (wineboot) unless it is made already. Needs DISPLAY.
#   stop_wine_prefix
#       stops that Wine server and removes the prefix if it was a fresh one.

WINE_PREFIX_FRESH=

prepare_wine_prefix() {
    if [ -n "${1:-}" ]; then
        export WINEPREFIX=$1
    elif [ -z "${WINEPREFIX:-}" ]; then
        WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tippomat-wine.XXXXXX")
        export WINEPREFIX
        WINE_PREFIX_FRESH=$WINEPREFIX
    fi
    export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        timeout 300 wineboot -i </dev/null >/dev/null 2>&1
    fi
}

stop_wine_prefix() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k 2>/dev/null || true
    fi
    if [ -n "$WINE_PREFIX_FRESH" ]; then
        rm -rf "$WINE_PREFIX_FRESH"
        WINE_PREFIX_FRESH=
    fi
}

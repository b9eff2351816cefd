#!/usr/bin/env bash
# Started without a usable display, Tippomat says so in German, with what to
# do, and ends with status 1: no display named at all, and one named that
# nobody serves; no Wayland compositor either.
set -u
tippomat=$1
status=0
for display in "" ":4711"; do
    out=$(env -u WAYLAND_DISPLAY DISPLAY="$display" "$tippomat" 2>&1 </dev/null)
    code=$?
    if [ "$code" -ne 1 ] || ! grep -q "Tippomat .*X11-Anzeige.*Bitte .*DISPLAY" <<<"$out"; then
        echo "FAIL: DISPLAY='$display': status $code, said: $out"
        status=1
    else
        echo "ok: DISPLAY='$display': status 1, $(grep 'Tippomat' <<<"$out")"
    fi
done
exit $status

#!/usr/bin/env bash
# The window as a user first sees it after choosing a key, as a PNG of the
# window alone: $E2E_OUT/window.png. TIPPOMAT names the program.
source "$(dirname "${BASH_SOURCE[0]}")/../qt/e2e_lib.sh"
start_xvfb
start_app
choose_key a
pointer_to 0 0
sleep 0.3
import -window "$APP_WID" "$E2E_OUT/window.png"
check "window screenshot taken" test -s "$E2E_OUT/window.png"
finish

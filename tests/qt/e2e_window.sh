#!/usr/bin/env bash
# The window as the X server and a window manager see it: size, position,
# fixed size hints, title and icon; a screenshot to look at; closing it while
# the cycle runs ends the program and the keys; on a Wayland session nothing
# is said at launch.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb
start_receiver
start_app
screenshot window
screenshot window-close-up "$((CTL_W[Form1] + 20))x$((CTL_H[Form1] + 20))+$((APP_X - 10))+$((APP_Y - 10))"

eval "$(xdotool getwindowgeometry --shell "$APP_WID")"
check "client area $WIDTH x $HEIGHT is the description's" test "$WIDTH $HEIGHT" = "${CTL_W[Form1]} ${CTL_H[Form1]}"
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
check "centred on the screen" test $((2 * X + WIDTH - sw)) -ge -1 -a $((2 * X + WIDTH - sw)) -le 1 -a $((2 * Y + HEIGHT - sh)) -ge -1 -a $((2 * Y + HEIGHT - sh)) -le 1
xprop -id "$APP_WID" >"$E2E_OUT/xprop.txt"
check "title Tippomat" grep -q '^_NET_WM_NAME(UTF8_STRING) = "Tippomat"' "$E2E_OUT/xprop.txt"
check "minimum size = client size" grep -q "program specified minimum size: $WIDTH by $HEIGHT" "$E2E_OUT/xprop.txt"
check "maximum size = client size" grep -q "program specified maximum size: $WIDTH by $HEIGHT" "$E2E_OUT/xprop.txt"
check "an icon of 320 x 320" grep -q "= 320, 320" < <(xprop -id "$APP_WID" -len 16 -f _NET_WM_ICON 32c _NET_WM_ICON)

log "closing the window while the cycle runs"
choose_key h
set_field Text1 0.2
set_field Text2 0.2
from=$(record_lines)
click Command2
focus_receiver
check "keys arrive" wait_keys "$from" 2 3
"$E2E_BIN/e2e_helper" close "$APP_WID"
closed=$(now_ns)
exited=no
for _ in $(seq 1 40); do
    kill -0 "$APP_PID" 2>/dev/null || { exited=yes; break; }
    sleep 0.05
done
check "the program ends" test "$exited" = yes
sleep 0.5
check "no key after closing" test "$(keys_from "$from" | awk -v t="$closed" '$1 > t + 5e6' | wc -l)" -eq 0
stop_app

log "a Wayland session: nothing is said at launch"
# The keystroke path is chosen, and its limits told, at the first Start
# (tests/wayland/e2e_xwayland_fallback.sh).
start_app WAYLAND_DISPLAY=tippomat-no-compositor XDG_SESSION_TYPE=wayland
sleep 0.5
check "no message box at launch" test -z "$(message_box_wid)"
finish

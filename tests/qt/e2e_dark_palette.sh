#!/usr/bin/env bash
# The window on a desktop with a dark colour scheme: Qt takes the palette from
# the KDE settings (kdeglobals) as it does on a Plasma session; the window
# must draw every part in the scheme's colours, none in a fixed colour, and
# its texts must stand out. The same window with the default light palette
# shows that it follows whichever palette it is given. The icon must stay
# legible on a dark title bar.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
start_xvfb

# A dark scheme of distinct colours, so that each can be told apart in the
# picture: window, field and button backgrounds, and their texts.
WINDOW_BG="41,44,48" WINDOW_FG="238,240,242"
VIEW_BG="27,30,33" VIEW_FG="250,250,250"
BUTTON_BG="55,60,66" BUTTON_FG="236,236,236"
export XDG_CONFIG_HOME=$E2E_OUT/config
mkdir -p "$XDG_CONFIG_HOME"
cat >"$XDG_CONFIG_HOME/kdeglobals" <<SCHEME
[General]
ColorScheme=TippomatTestDark

[KDE]
widgetStyle=Fusion

[Colors:Window]
BackgroundNormal=$WINDOW_BG
ForegroundNormal=$WINDOW_FG

[Colors:View]
BackgroundNormal=$VIEW_BG
BackgroundAlternate=35,38,41
ForegroundNormal=$VIEW_FG
ForegroundLink=61,174,233
ForegroundVisited=155,89,182

[Colors:Button]
BackgroundNormal=$BUTTON_BG
ForegroundNormal=$BUTTON_FG

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundNormal=35,38,41
ForegroundNormal=252,252,252
SCHEME

# The most common colour in a rectangle of a screenshot, as "r,g,b".
dominant() {  # dominant PNG WxH+X+Y
    /usr/bin/convert-im6.q16 "$1" -crop "$2" -depth 8 -format %c histogram:info:- |
        sort -rn | awk 'NR == 1' | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+)(,[0-9]+)?\).*/\1,\2,\3/'
}
# Rec. 709 relative luminance contrast ratio of two "r,g,b" colours, times 100.
contrast() {
    awk -v a="$1" -v b="$2" 'function lin(c) { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
        function lum(s,  p) { split(s, p, ","); return 0.2126 * lin(p[1]) + 0.7152 * lin(p[2]) + 0.0722 * lin(p[3]) }
        BEGIN { x = lum(a); y = lum(b); if (x < y) { t = x; x = y; y = t }; printf "%d\n", 100 * (x + 0.05) / (y + 0.05) }'
}
# The lightest colour in a rectangle: the text drawn on its background.
lightest() {  # lightest PNG WxH+X+Y
    /usr/bin/convert-im6.q16 "$1" -crop "$2" -depth 8 -format %c histogram:info:- |
        sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+)(,[0-9]+)?\).*/\1 \2 \3/' | awk '{print $1 + $2 + $3, $1 "," $2 "," $3}' |
        sort -rn | awk 'NR == 1' | cut -d' ' -f2
}
rect_of() {  # rect_of CONTROL: "WxH+X+Y" on the screen, a pixel inside the border
    local c=$1
    echo "$((CTL_W[$c] - 6))x$((CTL_H[$c] - 6))+$((APP_X + CTL_L[$c] + 3))+$((APP_Y + CTL_T[$c] + 3))"
}

log "the dark scheme, as a KDE Plasma session gives it to Qt"
start_app XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
shot=$E2E_OUT/window-dark.png
focus_app
screenshot window-dark-screen
import -window "$APP_WID" "$shot"
APP_X=0 APP_Y=0  # the window's own picture
check "window background is the scheme's" test "$(dominant "$shot" "${CTL_W[Form1]}x${CTL_H[Form1]}+0+0")" = "$WINDOW_BG"
for c in Text1 Text2; do
    check "$c background is the scheme's field colour" test "$(dominant "$shot" "$(rect_of "$c")")" = "$VIEW_BG"
    check "$c text in the scheme's field text colour" test "$(lightest "$shot" "$(rect_of "$c")")" = "$VIEW_FG"
done
for c in Label3 Label6 Label2 Label5 Label1 Label4; do
    check "$c text in the scheme's window text colour" test "$(lightest "$shot" "$(rect_of "$c")")" = "$WINDOW_FG"
done
check "Command1 text in the scheme's button text colour" test "$(lightest "$shot" "$(rect_of Command1)")" = "$BUTTON_FG"
# Start is disabled: its text is dimmed, still apart from its background.
bg=$(dominant "$shot" "$(rect_of Command2)")
fg=$(lightest "$shot" "$(rect_of Command2)")
check "disabled Start readable: $fg on $bg" test "$(contrast "$fg" "$bg")" -ge 150
for pair in "$WINDOW_FG $WINDOW_BG" "$VIEW_FG $VIEW_BG" "$BUTTON_FG $BUTTON_BG"; do
    check "text contrast $pair at least 4.5:1" test "$(contrast "${pair% *}" "${pair#* }")" -ge 450
done
stop_app

log "the default light palette: the same window follows it"
start_app
focus_app
light=$E2E_OUT/window-light.png
import -window "$APP_WID" "$light"
light_bg=$(dominant "$light" "${CTL_W[Form1]}x${CTL_H[Form1]}+0+0")
check "light window background ($light_bg) is not the dark one" test "$light_bg" != "$WINDOW_BG"
check "light window background is light" test "$(contrast "$light_bg" 0,0,0)" -ge 1000

log "the icon on dark title bars"
# The keycap's light top rim against the title bar colours of dark themes.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for size in 16 22 24 32 48; do
    icon=$root/assets/icon/hicolor/${size}x${size}/tippomat.png
    [ -f "$icon" ] || icon=$E2E_OUT/icon-$size.png
    [ -f "$icon" ] || /usr/bin/convert-im6.q16 "$root/assets/icon/tippomat.png" -resize "${size}x${size}" "$icon"
    rim=$(dominant "$icon" "$((size - 2))x1+1+0")
    for bar in 32,32,32 49,54,59 48,48,48; do
        check "icon $size px: top rim $rim on a title bar of $bar at least 3:1" test "$(contrast "$rim" "$bar")" -ge 300
    done
done
/usr/bin/convert-im6.q16 -size 120x48 'xc:rgb(32,32,32)' \
    "$root/assets/icon/hicolor/16x16/tippomat.png" -geometry +10+16 -composite \
    "$root/assets/icon/hicolor/32x32/tippomat.png" -geometry +36+8 -composite \
    "$root/assets/icon/hicolor/48x48/tippomat.png" -geometry +72+0 -composite \
    -filter point -resize 400% "$E2E_OUT/icon-on-dark-title-bar.png"
finish

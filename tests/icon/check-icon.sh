#!/usr/bin/env bash
# Checks the committed program icon:
# - tippomat.png is 320 x 320, 8-bit truecolour (PNG colour type 2), no alpha;
# - tippomat.ico holds exactly the 256, 64, 48, 40, 32, 24, 20 and 16 pixel
#   renderings, each size once, all opaque and 32-bit, and its directory
#   states each entry's real size (0 for 256);
# - the icon theme's PNGs (16 to 256) are RGBA, opaque, and show the keycap;
#   its SVG, rendered at 320, differs from tippomat.png only along edges;
# - every rendering shows the keycap: light top and left rim, dark bottom and
#   right rim, black corners and face, a white T in the middle;
# - script/make-icon still draws exactly these images.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/support/installed.sh

require_packages imagemagick librsvg2-bin

convert=/usr/bin/convert-im6.q16
[ -x "$convert" ] || convert=$(command -v convert)
identify=/usr/bin/identify-im6.q16
[ -x "$identify" ] || identify=$(command -v identify)

png=assets/icon/tippomat.png
ico=assets/icon/tippomat.ico
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$(( failures + 1 ))
}

expect() {
    local what=$1 actual=$2 expected=$3
    [ "$actual" = "$expected" ] || fail "$what: got '$actual', expected '$expected'"
}

# --- The PNG.
expect "$png size" "$("$identify" -format '%wx%h' "$png")" 320x320
expect "$png colour type" "$("$identify" -format '%[png:IHDR.color_type]' "$png")" "2 (Truecolor)"
expect "$png bit depth" "$("$identify" -format '%[png:IHDR.bit_depth]' "$png")" 8
expect "$png has no alpha channel" "$("$identify" -format '%A' "$png")" False

# --- The icon's entries, in file order.
ico_sizes=(256 64 48 40 32 24 20 16)
expected_sizes="" expected_opaque=""
for size in "${ico_sizes[@]}"; do
    expected_sizes+="${size}x${size} "
    expected_opaque+="true "
done
expect "$ico entry sizes" "$("$identify" -format '%wx%h ' "$ico")" "$expected_sizes"
expect "$ico entries are opaque" "$("$identify" -format '%[opaque] ' "$ico")" "$expected_opaque"
# The directory, as Windows reads it to pick an entry: width and height bytes
# (0 stands for 256), then planes and bits per pixel. No size twice.
byte() { od -An -v -tu1 -j "$1" -N 1 "$ico" | tr -d ' '; }
word() { od -An -v -tu2 --endian=little -j "$1" -N 2 "$ico" | tr -d ' '; }
expect "$ico directory: entries" "$(word 4)" "${#ico_sizes[@]}"
directory=""
for (( i = 0; i < $(word 4); i++ )); do
    entry=$(( 6 + 16 * i ))
    directory+="$(byte "$entry")x$(byte $(( entry + 1 )))/$(word $(( entry + 6 ))) "
done
expected_directory=""
for size in "${ico_sizes[@]}"; do
    expected_directory+="$(( size % 256 ))x$(( size % 256 ))/32 "
done
expect "$ico directory: sizes and bits per pixel" "$directory" "$expected_directory"

# --- What each rendering shows. Points are given on the 320-pixel image and
# scaled to the entry's size; each names the colour expected there.
points=(
    "0 0 000000 top left corner"
    "319 0 000000 top right corner"
    "0 319 000000 bottom left corner"
    "319 319 000000 bottom right corner"
    "160 20 C0C0C0 top rim"
    "20 160 C0C0C0 left rim"
    "160 300 808080 bottom rim"
    "300 160 808080 right rim"
    "60 60 000000 face"
    "260 260 000000 face"
    "120 100 FFFFFF crossbar of the T"
    "200 100 FFFFFF crossbar of the T"
    "160 200 FFFFFF stem of the T"
    "110 200 000000 face beside the stem"
    "210 200 000000 face beside the stem"
)
check_rendering() {
    local image=$1 size=$2
    local format="" point x y colour name
    for point in "${points[@]}"; do
        read -r x y colour name <<<"$point"
        format+="%[hex:p{$(( x * size / 320 )),$(( y * size / 320 ))}] "
    done
    local -a actual
    read -r -a actual <<<"$("$convert" "$image" -alpha off -format "$format" info:)"
    local i=0
    for point in "${points[@]}"; do
        read -r x y colour name <<<"$point"
        expect "$image $name" "${actual[$i]:-missing}" "$colour"
        i=$(( i + 1 ))
    done
}
check_rendering "$png" 320
index=0
for size in "${ico_sizes[@]}"; do
    check_rendering "${ico}[$index]" "$size"
    index=$(( index + 1 ))
done
echo "checked: sizes, type and content of $png and $ico"

# --- The icon theme's files.
for size in 16 32 48 64 128 256; do
    theme_png=assets/icon/hicolor/${size}x${size}/tippomat.png
    expect "$theme_png size" "$("$identify" -format '%wx%h' "$theme_png")" "${size}x${size}"
    expect "$theme_png colour type" "$("$identify" -format '%[png:IHDR.color_type]' "$theme_png")" "6 (RGBA)"
    expect "$theme_png is opaque" "$("$identify" -format '%[opaque]' "$theme_png")" true
    check_rendering "$theme_png" "$size"
done
svg=assets/icon/hicolor/scalable/tippomat.svg
rendered=$(mktemp --suffix=.png)
rsvg-convert -w 320 -h 320 "$svg" -o "$rendered"
check_rendering "$rendered" 320
# Anti-aliased diagonals and edges aside (well under 1 % of the pixels),
# the drawing is the 320-pixel image.
differing=$("$convert" "$rendered" -alpha off "$png" -fuzz 10% -metric AE -compare -format '%[distortion]' info: 2>&1)
[ "${differing%.*}" -lt 1024 ] || fail "$svg rendered differs from $png in $differing pixels"
rm -f "$rendered"
echo "checked: the icon theme's PNGs and SVG"

# --- The committed files are what the script draws today.
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
script/make-icon "$fresh" >/dev/null
expect "script/make-icon draws $png" \
    "$("$convert" "$fresh/tippomat.png" "$png" -metric AE -compare -format '%[distortion]' info: 2>&1)" 0
for (( index = 0; index < ${#ico_sizes[@]}; index++ )); do
    expect "script/make-icon draws ${ico}[$index]" \
        "$("$convert" "$fresh/tippomat.ico[$index]" -alpha off "${ico}[$index]" -alpha off \
            -metric AE -compare -format '%[distortion]' info: 2>&1)" 0
done
for file in hicolor/16x16/tippomat.png hicolor/32x32/tippomat.png hicolor/48x48/tippomat.png \
    hicolor/64x64/tippomat.png hicolor/128x128/tippomat.png hicolor/256x256/tippomat.png \
    hicolor/scalable/tippomat.svg; do
    cmp -s "$fresh/$file" "assets/icon/$file" || fail "script/make-icon draws assets/icon/$file differently"
done
echo "checked: script/make-icon draws the committed images"

if [ "$failures" -ne 0 ]; then
    echo "$failures icon check(s) failed." >&2
    exit 1
fi
echo "Icon checks passed."

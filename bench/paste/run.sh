#!/usr/bin/env bash
# Benchmark 4, second half: the trimming paste through the real text box.
# A text in the clipboard (held by `xclip -quiet`, in the foreground, so its
# end can be waited for), a click into the field, then Ctrl+A Ctrl+V, a click
# into the other field (holding a short text) and Ctrl+A Ctrl+C there. The
# window handles its input in order: the paste waits for the whole transfer,
# the field trims, and the copy from the other field takes the clipboard from
# xclip, which then ends. Time = from the paste keys to xclip's end: transfer,
# insertion, trimming, redrawing, and the probe. What the pasted field kept is
# then read back (copied, untimed).
# Side by side: the same into a bare QLineEdit (bare_window --field), which
# keeps what was pasted; like Tippomat's fields it takes texts of any length
# (Qt's default maximum is 32767 characters). Tiny texts give the keystrokes'
# and the probe's own share.
#
#   bench/paste/run.sh TIPPOMAT BARE_WINDOW OUT_DIR MARKDOWN   (ROUNDS=5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tippomat=$(realpath "$1") bare=$(realpath "$2") out=$(realpath -m "$3") md=$4
rounds=${ROUNDS:-5}
mkdir -p "$out"
export TIPPOMAT=$tippomat E2E_OUT=$out/run
source "$here/../keystrokes/lib.sh"

# Texts: letter-in-middle (digits, one letter in the middle, digits) and
# no-numeric-prefix (a letter, then digits), sizes in bytes (ASCII).
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
for size, name in ((16, "16"), (1 << 20, "1Mi"), (10 << 20, "10Mi")):
    half = size // 2
    with open(f"{out}/letter-in-middle-{name}.txt", "w") as f:
        f.write("7" * half + "x" + "7" * (size - half - 1))
    with open(f"{out}/no-numeric-prefix-{name}.txt", "w") as f:
        f.write("x" + "7" * (size - 1))
PY

BARE_PID=
stop_bare() { [ -z "$BARE_PID" ] || { kill "$BARE_PID" 2>/dev/null || true; wait "$BARE_PID" 2>/dev/null || true; }; }
trap 'stop_bare; cleanup' EXIT

# paste_once TARGET FILE: prints "<ms> <characters left in the field>".
paste_once() {
    local target=$1 file=$2 holder watchdog t0 t1 left
    xclip -quiet -selection clipboard -i "$file" >/dev/null 2>&1 &
    holder=$!
    sleep 0.2  # xclip owns the clipboard
    if [ "$target" = tippomat ]; then
        focus_app
        click Text1
    else
        xdotool windowfocus --sync "$BARE_WID"
        xdotool mousemove --sync $((BARE_X + 60)) $((BARE_Y + 20)) click 1
    fi
    (sleep 120; kill "$holder" 2>/dev/null) &  # a watchdog: no copy came
    watchdog=$!
    t0=$(now_ns)
    xdotool key --delay 1 ctrl+a ctrl+v
    if [ "$target" = tippomat ]; then
        click Text2
    else
        xdotool mousemove --sync $((BARE_X + 60)) $((BARE_Y + 60)) click 1
    fi
    xdotool key --delay 1 ctrl+a ctrl+c
    wait "$holder" 2>/dev/null || true
    t1=$(now_ns)
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    # What the pasted field kept (not timed).
    if [ "$target" = tippomat ]; then
        left=$(read_field Text1 | wc -c)
    else
        xdotool mousemove --sync $((BARE_X + 60)) $((BARE_Y + 20)) click 1
        mark_clipboard
        xdotool key --delay 1 ctrl+a ctrl+c
        left=$(copied_text | wc -c)
    fi
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }') $left"
}

start_xvfb
start_app
"$bare" --field >"$E2E_OUT/bare.log" 2>&1 &
BARE_PID=$!
for _ in $(seq 1 100); do
    BARE_WID=$(xdotool search --onlyvisible --name '^bare window$' 2>/dev/null | head -n 1 || true)
    [ -n "$BARE_WID" ] && break
    sleep 0.05
done
xdotool windowmove --sync "$BARE_WID" 0 0  # away from Tippomat's window, which is centred
eval "$(xdotool getwindowgeometry --shell "$BARE_WID")"
BARE_X=$X BARE_Y=$Y

raw=$out/paste.txt
: >"$raw"
load_before=$(bench_load)
for _ in $(seq 1 "$rounds"); do
    for text in letter-in-middle no-numeric-prefix; do
        for size in 16 1Mi 10Mi; do
            for target in tippomat bare; do
                read -r ms left < <(paste_once "$target" "$out/$text-$size.txt")
                echo "$target $text $size $ms $left" | tee -a "$raw"
            done
        done
    done
done
load_after=$(bench_load)

{
    echo "$rounds rounds, every case once a round; load average $load_before before, $load_after after."
    echo "Time from the paste (Ctrl+A Ctrl+V) to the copy from the other field that follows it, median (min – max);"
    echo "characters left in the pasted field (read back afterwards, untimed)."
    echo
    echo "| text | size | Tippomat's Text1 | left | bare QLineEdit | left | Tippomat − bare (medians) |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    for text in letter-in-middle no-numeric-prefix; do
        for size in 16 1Mi 10Mi; do
            read -r _ mt lt ht < <(awk -v t="$text" -v s="$size" '$1 == "tippomat" && $2 == t && $3 == s { print $4 }' "$raw" | median_range)
            read -r _ mb lb hb < <(awk -v t="$text" -v s="$size" '$1 == "bare" && $2 == t && $3 == s { print $4 }' "$raw" | median_range)
            kt=$(awk -v t="$text" -v s="$size" '$1 == "tippomat" && $2 == t && $3 == s { print $5 }' "$raw" | sort -u | paste -sd/)
            kb=$(awk -v t="$text" -v s="$size" '$1 == "bare" && $2 == t && $3 == s { print $5 }' "$raw" | sort -u | paste -sd/)
            label=$size
            [ "$size" = 16 ] && label="16 B"
            printf '| %s | %s | %.0f ms (%.0f – %.0f) | %s | %.0f ms (%.0f – %.0f) | %s | %+.0f ms |\n' \
                "$text" "$label" "$mt" "$lt" "$ht" "$kt" "$mb" "$lb" "$hb" "$kb" "$(awk -v a="$mt" -v b="$mb" 'BEGIN { print a - b }')"
        done
    done
} >"$md"
cat "$md"

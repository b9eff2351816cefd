#!/usr/bin/env bash
# A Wayland window that reads its key state once per frame, 60 frames a
# second, as a game does, sees the keys of Tippomat's virtual keyboard: at
# least 99 % of them at waits of 0.1 s and more, at least 95 % at 50 ms; a
# text field still gets exactly one character per wait (no auto-repeat).
# Keys that no frame saw although Tippomat held them a frame or more (by its
# own timestamps, which the compositor passes on to the window) were spoilt
# by a stall of the compositor or the receiver: they are left out, and at
# most a tenth may be.
# Tippomat's window runs on an X server of its own (Xvfb), so that the
# receiver keeps the compositor's focus; the user's layout is LAYOUT.
# Usage: e2e_sway_sampling.sh LAYOUT (us or de)
# The figures: E2E_OUT/sampling.txt.
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"
LAYOUT=$1

start_sway "$LAYOUT"
start_receiver --frames
xvfb_for_app
start_app

# key_is_up FROM N: the N-th key since line FROM of the record has gone up.
key_is_up() { holds_from "$1" | sed -n "$2p" | awk '$2 != "-" {up = 1} END {exit !up}'; }

FIGURES=$E2E_OUT/sampling.txt
echo "wait_s keys seen stalled percent hold_min_ms hold_median_ms sent_hold_min_ms" >"$FIGURES"
choose_key z
# wait in s, keys, the share of them the frames must see (percent)
for case in "0.05 120 95" "0.1 100 99" "0.2 50 99" "1 8 99"; do
    read -r wait n want <<<"$case"
    log "$n keys at $wait s"
    set_field Text1 "$wait"
    set_field Text2 "$wait"
    from=$(record_lines)
    click Command2
    check "$n keys arrive ($wait s)" wait_keys "$from" "$n" "$(awk -v w="$wait" -v n="$n" 'BEGIN {printf "%d", w * n * 2 + 5}')"
    # "Stopp" once the last key counted is up: a click during its hold lets it
    # up at once, shorter than a frame, as it should.
    wait_for 2 key_is_up "$from" "$n" || true
    click Command2
    sleep 0.2
    holds_from "$from" | head -n "$n" >"$E2E_OUT/sampling-$wait.keys"
    keys=$E2E_OUT/sampling-$wait.keys
    count=$(wc -l <"$keys")
    seen=$(awk '$4 > 0' "$keys" | wc -l)
    # Unseen, yet held a frame or more by the sender's timestamps: the
    # compositor or the receiver stalled (the machine is shared), so that no
    # frame was read while the key was down; a game stalled as long misses
    # any key. Left out of the share, and few allowed.
    stalled=$(awk '$4 == 0 && $5 >= 17' "$keys" | wc -l)
    percent=$(awk -v s="$seen" -v n="$((count - stalled))" 'BEGIN {printf "%.1f", n ? 100 * s / n : 0}')
    read -r hmin hmed < <(awk '$2 != "-" {printf "%.1f\n", ($2 - $1) / 1e6}' "$keys" | sort -g |
        awk '{v[NR] = $1} END {print v[1], v[int((NR + 1) / 2)]}')
    sent_min=$(awk '$5 != "-" {print $5}' "$keys" | sort -n | head -n 1)
    echo "$wait $count $seen $stalled $percent $hmin $hmed $sent_min" >>"$FIGURES"
    echo "seen by the frames: $seen of $count ($percent % of the $((count - stalled)) not spoilt by a stall); held $hmin ms at least, $hmed ms median; by Tippomat's timestamps $sent_min ms at least"
    check "the frames see at least $want % of the keys at $wait s" \
        awk -v p="$percent" -v w="$want" -v n="$count" -v want_n="$n" 'BEGIN {exit !(n == want_n && p >= w)}'
    check "stalls spoilt few keys at $wait s" test "$stalled" -le $((n / 10))
    check "every key went up ($wait s)" test "$(awk '$2 == "-"' "$E2E_OUT/sampling-$wait.keys" | wc -l)" -eq 0
done
check "each key typed one z and nothing else" all_keys_are z < <(keys_from 1)
check "no key repeated itself" test "$(grep -c repeat "$KEYS")" -eq 0
cat "$FIGURES"
finish

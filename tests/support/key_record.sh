# shellcheck shell=bash
# Sourced by the end-to-end scripts: reading the record a key receiver
# writes, a line per event, the keys as "key <ns> ..." lines stamped with the
# clock of now_ns. The X11 receiver (tests/qt/key_receiver) writes
# "key <ns> <server ms> <keycode> <keysym> <state> <hex> <text>", the Wayland
# one (tests/wayland/wayland_key_receiver) "key <ns> <text> [repeat]"; the
# text is "-" for a key that typed none (a modifier alone). Each reader takes
# the record; without one it reads KEYS.

now_ns() { "$E2E_BIN/e2e_helper" now; }

# record_lines [RECORD]: the number of the next line to come.
record_lines() { echo $(($(wc -l <"${1:-$KEYS}") + 1)); }

# keys_from FROM [RECORD]: "<ns> <text>" for each key that typed a character
# from line FROM (1-based, counting every line of the record) on; from the
# X11 receiver "<ns> <text> <keycode> <state>".
keys_from() {
    awk -v from="${1:-1}" 'NR >= from && $1 == "key" {
        if (NF >= 8) { if ($8 != "-") print $2, $8, $4, $6 } else if ($3 != "-") print $2, $3
    }' "${2:-$KEYS}"
}

# wait_keys FROM N TIMEOUT_S [RECORD]: waits until N keys arrived from line
# FROM on.
wait_keys() {
    # shellcheck disable=SC2034 # read by the condition eval runs
    local from=$1 n=$2 record=${4:-$KEYS}
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for "$3" eval '[ "$(keys_from "$from" "$record" | wc -l)" -ge "$n" ]'
}

# The waits between successive keys, in ms with three decimals.
waits_ms() {
    awk 'NR > 1 {printf "%.3f\n", ($1 - prev) / 1e6} {prev = $1}'
}

# all_keys_are TEXT: every key on stdin typed TEXT.
all_keys_are() { awk -v want="$1" '$2 != want {bad = 1; print "unexpected key: " $0} END {exit bad}'; }

# wait_ready RECORD [SECONDS]: waits (up to 5 s) until the receiver wrote its
# "ready" line; prints what follows the word (the X11 receiver's window).
wait_ready() {
    wait_for "${2:-5}" grep -qs '^ready' "$1" || return 1
    awk '/^ready/ {print $2; exit}' "$1"
}

# Sourced by the end-to-end scripts: reading the record of a key receiver, a
# line per event, the keys as "key <ns> ..." lines stamped with the clock of
# now_ns. Needs KEYS (the record) and a keys_from of the caller's, which
# prints "<ns> <text> ..." for each key that typed a character from line
# FROM (1-based, counting every line of the record) on: the receivers write
# their fields in different places.

now_ns() { "$E2E_BIN/e2e_helper" now; }

record_lines() { echo $(($(wc -l <"$KEYS") + 1)); }  # the next line to come

# wait_keys FROM N TIMEOUT_S: waits until N keys arrived from line FROM on.
wait_keys() {
    local from=$1 n=$2 timeout=$3 waited=0
    while [ "$(keys_from "$from" | wc -l)" -lt "$n" ]; do
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -lt $((timeout * 20)) ] || return 1
    done
}

# The waits between successive keys, in ms with three decimals.
waits_ms() {
    awk 'NR > 1 {printf "%.3f\n", ($1 - prev) / 1e6} {prev = $1}'
}

# all_keys_are TEXT: every key on stdin typed TEXT.
all_keys_are() { awk -v want="$1" '$2 != want {bad = 1; print "unexpected key: " $0} END {exit bad}'; }

# shellcheck shell=bash
# Sourced by the end-to-end tests and the benchmarks of held keys: a program
# that looks at the server's key state once per frame, as games do
# (key_sampler), and how many keys it saw.
# Needs KEY_SAMPLER (the program).

SAMPLER_PID=

# start_sampler FILE [HZ]: looks at 60 frames a second (or HZ) into FILE.
start_sampler() {
    : >"$1"
    ${SAMPLER_PREFIX:-} "${KEY_SAMPLER:?}" "${2:-60}" >>"$1" &
    SAMPLER_PID=$!
    for _ in $(seq 1 100); do
        grep -q '^ready' "$1" && return 0
        sleep 0.05
    done
    echo "the key sampler did not start" >&2
    return 1
}

stop_sampler() {
    if [ -n "$SAMPLER_PID" ]; then
        kill -TERM "$SAMPLER_PID" 2>/dev/null || true
        wait "$SAMPLER_PID" 2>/dev/null || true
        SAMPLER_PID=
    fi
}

# sampled KEYCODE FILE: "<presses> <seen> <missed while the sampler fell
# behind>" of KEYCODE while the sampler ran (after stop_sampler).
sampled() {
    awk -v k="$1" '$1 == "key" && $2 == k {p = $4; s = $6; l = $8} END {print p + 0, s + 0, l + 0}' "$2"
}

# at_least PERCENT PART WHOLE: PART is at least PERCENT % of WHOLE (WHOLE > 0).
at_least() { [ "$3" -gt 0 ] && [ $(($2 * 100)) -ge $(($1 * $3)) ]; }

# pressed_between KEYCODE FILE FIRST LAST: the presses of KEYCODE the sampler
# was told of from server time FIRST to LAST (ms, both included).
pressed_between() {
    awk -v k="$1" -v a="$3" -v b="$4" '$1 == "press" && $2 == k && $3 >= a && $3 <= b {n++} END {print n + 0}' "$2"
}

# shellcheck shell=bash
# Sourced by the test scripts: checks that count failures instead of ending
# the script, so that one run reports every check that failed, and the
# polling they wait with.
# finish names E2E_OUT, where it is set, as the place of logs and screenshots.

FAILURES=0

log() { echo "--- $*"; }

fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
}

check() {  # check DESCRIPTION COMMAND...: runs the command, counts a failure
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        fail "$what"
    fi
}

# wait_for SECONDS COMMAND...: runs the command until it succeeds, for
# SECONDS (fractions too) at the most. By the clock, not by tries: on a busy
# machine each try takes longer.
wait_for() {
    local end
    end=$((${EPOCHREALTIME//[!0-9]/} + $(awk -v s="$1" 'BEGIN {printf "%.0f", s * 1e6}')))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME//[!0-9]/}" -lt "$end" ] || return 1
        sleep 0.05
    done
}

finish() {
    if [ "$FAILURES" -ne 0 ]; then
        echo "$FAILURES check(s) failed${E2E_OUT:+; logs and screenshots in $E2E_OUT}" >&2
        exit 1
    fi
    echo "all checks passed"
}

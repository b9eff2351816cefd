# shellcheck shell=bash
# Sourced by the tests, benchmarks and script/run: a private X server.
#   start_xvfb [EXTRA ARGS...]
#       starts Xvfb on the first free display of XVFB_DISPLAYS (numbers;
#       default 90 to 99) at 96 dpi, 1024x768, no reset when the last client
#       leaves, logging to XVFB_LOG_DIR (default TMPDIR), exports DISPLAY and
#       sets XVFB_PID. The caller stops it (stop_xvfb, e.g. in an EXIT trap);
#       its output goes to the log, so it may outlive the caller.
#   stop_xvfb    stops the server start_xvfb started.
# Each user of a display keeps to its own range, so that they never meet:
#   90-99 Qt tests, 81-89 Windows tests, 50-59 robustness, 60-69 benchmarks,
#   70-79 script/run.

XVFB_PID=

stop_xvfb() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

start_xvfb() {
    local n
    for _ in 1 2 3; do
        for n in ${XVFB_DISPLAYS:-$(seq 90 99)}; do
            [ -e "/tmp/.X$n-lock" ] && continue
            Xvfb ":$n" -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset "$@" \
                </dev/null >"${XVFB_LOG_DIR:-${TMPDIR:-/tmp}}/xvfb-$n.log" 2>&1 &
            XVFB_PID=$!
            for _ in $(seq 1 100); do
                kill -0 "$XVFB_PID" 2>/dev/null || break  # lost the race for this number
                if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                    # Answered, but by ours? A server that lost the race ends soon.
                    sleep 0.3
                    kill -0 "$XVFB_PID" 2>/dev/null || break
                    export DISPLAY=":$n"
                    return 0
                fi
                sleep 0.05
            done
            stop_xvfb
        done
        sleep 1
    done
    echo "no free X display among:" "${XVFB_DISPLAYS:-$(seq 90 99)}" >&2
    return 1
}

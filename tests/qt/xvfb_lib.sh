# Sourced by the Qt test scripts: a private X server for one test.
#   start_xvfb   starts Xvfb on the first free display from :90 to :99 (96 dpi,
#                1024x768, no reset when the last client leaves) and exports
#                DISPLAY; the server is stopped when the script exits.

XVFB_PID=

stop_xvfb() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

start_xvfb() {
    local n attempt
    for attempt in 1 2 3; do
        for n in 90 91 92 93 94 95 96 97 98 99; do
            [ -e "/tmp/.X$n-lock" ] && continue
            Xvfb ":$n" -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset >"${TMPDIR:-/tmp}/xvfb-$n.log" 2>&1 &
            XVFB_PID=$!
            local i
            for i in $(seq 1 100); do
                if ! kill -0 "$XVFB_PID" 2>/dev/null; then
                    break  # lost the race for this number
                fi
                if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                    export DISPLAY=":$n"
                    return 0
                fi
                sleep 0.05
            done
            stop_xvfb
        done
        sleep 1
    done
    echo "no free X display from :90 to :99" >&2
    return 1
}

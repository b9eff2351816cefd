# Sourced by the benchmarks that run the real program: the end-to-end tests'
# driver (tests/qt/e2e_lib.sh: Xvfb, the receiving window, clicks and keys),
# on a display of the benchmarks' own range, :60 to :69.
#
# Environment: TIPPOMAT (the program), E2E_BIN (key_receiver, e2e_helper,
# print_layout), E2E_OUT (a folder for logs; emptied).
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/qt/e2e_lib.sh"

# start_xvfb: the first free display from :${BENCH_DISPLAY_FIRST:-60} to :69
# (benchmarks started together give different first numbers).
start_xvfb() {
    local n i
    for n in $(seq "${BENCH_DISPLAY_FIRST:-60}" 69); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset >"$E2E_OUT/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for i in $(seq 1 100); do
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
    echo "no free X display from :60 to :69" >&2
    return 1
}

source "$(dirname "${BASH_SOURCE[0]}")/stats.sh"

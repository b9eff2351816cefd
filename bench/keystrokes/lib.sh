# shellcheck shell=bash
# Sourced by the benchmarks that run the real program: the end-to-end tests'
# driver (tests/qt/e2e_lib.sh: Xvfb, the receiving window, clicks and keys),
# on a display of the benchmarks' own range, :60 to :69.
#
# Environment: TIPPOMAT (the program), E2E_BIN (key_receiver, e2e_helper,
# print_layout), E2E_OUT (a folder for logs; emptied).
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/qt/e2e_lib.sh"

# start_xvfb from the end-to-end tests, on the first free display from
# :${BENCH_DISPLAY_FIRST:-60} to :69 (benchmarks started together give
# different first numbers).
# shellcheck disable=SC2034 # read by start_xvfb (tests/support/xvfb.sh)
XVFB_DISPLAYS=$(seq "${BENCH_DISPLAY_FIRST:-60}" 69) XVFB_LOG_DIR=$E2E_OUT

source "$(dirname "${BASH_SOURCE[0]}")/stats.sh"

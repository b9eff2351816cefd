# shellcheck shell=bash
# Sourced by the Wayland benchmarks, whose command line is
#   BUILD_DIR OUT_DIR [WAIT_MS...]
# Needs DEFAULT_WAITS (ms) and DEFAULT_SAMPLES of the caller; sets TIPPOMAT,
# E2E_BIN, WAYLAND_BIN (the programs of that build), E2E_OUT (OUT_DIR),
# BENCH_WAITS (the waits given, else the default) and SAMPLES (from the
# environment, else the default). Run as root, it installs what the
# benchmark needs, and sway_lib.sh runs the benchmark again as an
# unprivileged user (sway refuses root).
set -euo pipefail
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(realpath "$1")
export TIPPOMAT=${TIPPOMAT:-$build/tippomat} E2E_BIN=$build/tests/qt WAYLAND_BIN=$build/tests/wayland
E2E_OUT=$(realpath -m "$2")
waits=("${@:3}")
BENCH_WAITS=${waits[*]:-$DEFAULT_WAITS}
SAMPLES=${SAMPLES:-$DEFAULT_SAMPLES}
export E2E_OUT BENCH_WAITS SAMPLES
if [ "$(id -u)" -eq 0 ]; then
    source "$bench_dir/../../script/lib/packages.sh"
    need_packages sway xwayland wtype xdotool x11-utils xvfb grim util-linux
fi
source "$bench_dir/../../tests/wayland/sway_lib.sh"
source "$bench_dir/../keystrokes/stats.sh"

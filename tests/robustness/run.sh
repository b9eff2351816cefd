#!/usr/bin/env bash
# The end-to-end robustness suite of the Linux build, on private Xvfb
# displays (:50 to :59), driven with xdotool like the Qt end-to-end tests:
#   bad_input  bad bound texts pasted into the real fields, then Start
#   faults     the receiving window closes during a run; Start/Stopp clicked
#              a thousand times in a burst
#   x_server_gone  the X server goes away during a run (3 times, 10 in --full)
#   soak       a key every 50 ms: every key arrives, memory stays flat
#
#   tests/robustness/run.sh [--ci]   soak of 2 minutes (about 5 minutes in all)
#   tests/robustness/run.sh --full   soak of 10 minutes
#   tests/robustness/run.sh [--ci|--full] SCENARIO...   only those
#
# Installs what it needs, builds with the linux preset when needed. Logs,
# screenshots and figures: build/linux/tests/robustness/<scenario>/
# (soak/soak.txt, soak/rss.txt, faults/storm.txt,
# x_server_gone/x_server_gone.txt).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../.."
source script/lib/packages.sh

mode=ci
if [ "${1:-}" = --ci ] || [ "${1:-}" = --full ]; then
    mode=${1#--}
    shift
fi
scenarios=(bad_input faults x_server_gone soak)
[ $# -eq 0 ] || scenarios=("$@")
case $mode in
    ci) export SOAK_SECONDS=${SOAK_SECONDS:-120} XGONE_RUNS=${XGONE_RUNS:-3} ;;
    full) export SOAK_SECONDS=${SOAK_SECONDS:-600} XGONE_RUNS=${XGONE_RUNS:-10} ;;
esac

need_build_tools
need_packages qt6-base-dev qt6-qpa-plugins libx11-dev libxtst-dev libgtest-dev \
    xvfb xdotool xclip x11-utils x11-xkb-utils xkb-data locales fonts-liberation \
    imagemagick python3

# The German locale of the bad-input table (comma as decimal separator).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "Generating the locale de_DE.UTF-8 ..."
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
        "${sudo[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
        echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen >/dev/null
fi

echo "-- Building with the linux preset (build/linux)"
cmake --preset linux -DTIPPOMAT_QT=ON -DTIPPOMAT_TESTS=ON >/dev/null
nice cmake --build --preset linux --target tippomat key_receiver e2e_helper print_layout

export TIPPOMAT=$PWD/build/linux/tippomat E2E_BIN=$PWD/build/linux/tests/qt
out=$PWD/build/linux/tests/robustness
failed=()
for scenario in "${scenarios[@]}"; do
    [ -f "$here/$scenario.sh" ] || { echo "unknown scenario: $scenario" >&2; exit 2; }
    echo "== robustness ($mode): $scenario"
    limit=300
    [ "$scenario" = soak ] && limit=$((SOAK_SECONDS + 120))
    if ! E2E_OUT=$out/$scenario timeout --kill-after=10 "$limit" bash "$here/$scenario.sh"; then
        failed+=("$scenario")
    fi
done

echo "== robustness figures"
for f in "$out/faults/storm.txt" "$out/x_server_gone/x_server_gone.txt" "$out/soak/soak.txt"; do
    [ -f "$f" ] && cat "$f"
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]} (logs in $out)" >&2
    exit 1
fi
echo "Robustness suite passed: ${scenarios[*]}"

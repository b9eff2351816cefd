#!/usr/bin/env bash
# Runs a command on a private Xvfb display: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/xvfb_lib.sh"
trap stop_xvfb EXIT
start_xvfb
"$@"

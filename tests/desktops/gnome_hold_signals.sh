#!/usr/bin/env bash
# Real GNOME: Ctrl+Z, SIGSTOP and SIGKILL while the portal holds a key down
# (hold_signals_steps.sh).
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_gnome us
start_receiver
find_receiver
start_app --job
# The first Start of the run asks; the session is kept after "Stopp".
SHARED=
after_start() {
    [ -z "$SHARED" ] || return 0
    SHARED=yes
    answer_gnome_dialog share
}
source "$(dirname "${BASH_SOURCE[0]}")/hold_signals_steps.sh"
finish

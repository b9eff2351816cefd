#!/usr/bin/env bash
# Real KDE Plasma: Ctrl+Z, SIGSTOP and SIGKILL while the portal holds a key
# down (hold_signals_steps.sh). Started outside a launcher's scope, nothing
# asks.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_kde
start_receiver
start_app --job
after_start() { :; }
source "$(dirname "${BASH_SOURCE[0]}")/hold_signals_steps.sh"
finish

#!/usr/bin/env bash
# Real KDE Plasma: Ctrl+Z, SIGSTOP and SIGKILL while the portal holds a key
# down (hold_signals_steps.sh). Started outside a launcher's scope, nothing
# asks. The key guard's desktop entry is installed, as the package installs
# it: KWin grants the guard its fake input, through which it lets the key
# up. KDE keeps the key down after SIGKILL too, with the session over (KDE's
# portal puts every session's keys through one device of its own, which
# outlives them): the guard lets it up then as well. A stopped Tippomat
# keeps its session: once continued, it types on.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
trust_key_guard
start_kde
start_receiver
start_app --job
after_start() { :; }
after_guard_stop() {
    local from
    from=$(record_lines)
    check "once continued, Tippomat types on" wait_keys "$from" 3 5
    check "every character is x" all_keys_are x < <(keys_from "$from")
    click Command2
    check "Stopp: the button reads Start" wait_for 5 caption_is Start
}
source "$(dirname "${BASH_SOURCE[0]}")/hold_signals_steps.sh"
finish

#!/usr/bin/env bash
# Real GNOME on the layouts us, de and fr, set as GNOME's settings set them
# (org.gnome.desktop.input-sources): the portal sends keysyms and the shell
# finds the key and its level on the layout, so a native Wayland window gets
# exactly the chosen character: a letter, a capital letter, a digit (which
# needs Shift on fr), y and z where de swaps them.
source "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"
start_desktop_with_app gnome
set_field Text1 0.3
set_field Text2 0.3

shared=
for layout in us de fr; do
    case $layout in
        us) chars="a Z 7" ;;
        de) chars="z Y 7" ;;
        fr) chars="q A 1" ;;
    esac
    log "the layout $layout"
    if [ "$layout" != us ]; then
        # shellcheck disable=SC2034 # read by the condition eval runs
        keymaps=$(grep -c '^keymap' "$KEYS")
        gnome_layout "$layout"
        # shellcheck disable=SC2016 # expanded by eval at each try
        check "the shell hands out the new keymap" \
            wait_for 10 eval '[ "$(grep -c "^keymap" "$KEYS")" -gt "$keymaps" ]'
    fi
    for ch in $chars; do
        choose_key "$ch"
        from=$(record_lines)
        click Command2
        if [ -z "$shared" ]; then
            check "the desktop asks once, the user shares" answer_gnome_dialog share
            shared=yes
        fi
        focus_receiver
        check "$ch arrives on $layout" wait_keys "$from" 2 10
        click Command2
        keys_from "$from" >"$E2E_OUT/$layout-$ch.keys"
        check "only $ch on $layout" all_keys_are "$ch" <"$E2E_OUT/$layout-$ch.keys"
    done
done
finish

# shellcheck shell=bash
# Sourced by the Wayland end-to-end scripts: a private headless sway with
# XWayland, Tippomat's window on XWayland driven with xdotool like a user, and
# a native Wayland window (wayland_key_receiver) recording the keys it gets.
#
# sway refuses to run as root: run as root, the script starts itself again as
# the unprivileged user WAYLAND_TEST_USER (default nobody).
#
# Environment (set by CTest): TIPPOMAT (the program), E2E_BIN (the helper
# programs of the X11 tests), WAYLAND_BIN (wayland_key_receiver's folder),
# E2E_OUT (a folder for logs and screenshots).
set -euo pipefail

: "${TIPPOMAT:?}" "${E2E_BIN:?}" "${WAYLAND_BIN:?}" "${E2E_OUT:?}"
if [ "$(id -u)" -eq 0 ]; then
    user=${WAYLAND_TEST_USER:-nobody}
    as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
    rm -rf "$E2E_OUT"
    mkdir -p "$E2E_OUT"
    chown "$user" "$E2E_OUT"
    # shellcheck disable=SC2016 # expanded by the inner shell
    if "${as_user[@]}" sh -c 'test -r "$1" && test -x "$2" && test -x "$3" && test -x "$4" &&
                               test -w "$5"' _ "$0" "$TIPPOMAT" "$E2E_BIN" "$WAYLAND_BIN" "$E2E_OUT"; then
        exec "${as_user[@]}" env HOME="$E2E_OUT" bash "$0" "$@"
    fi
    # The checkout is out of that user's reach (a clone in root's own home,
    # say): the test scripts and the programs go to a folder it can read, and
    # what the test writes comes back to E2E_OUT.
    tests_dir=$(realpath "$(dirname "${BASH_SOURCE[0]}")/..")
    script=$(realpath "$0")
    case $script in
        "$tests_dir"/*) ;;
        *) echo "FAIL: $script is out of $user's reach; run it from a readable folder" >&2; exit 1 ;;
    esac
    stage=$(mktemp -d /tmp/tippomat-wayland-test.XXXXXX)
    mkdir "$stage/bin" "$stage/e2e_bin" "$stage/wayland_bin" "$stage/out"
    cp -a "$tests_dir" "$stage/tests"
    cp "$TIPPOMAT" "$stage/bin/"
    # Its key guard beside it, where it looks for it first.
    guard=$(dirname "$TIPPOMAT")/tippomat-keyguard
    [ ! -x "$guard" ] || cp "$guard" "$stage/bin/"
    find "$E2E_BIN" -maxdepth 1 -type f -perm -u+x -exec cp {} "$stage/e2e_bin/" \;
    find "$WAYLAND_BIN" -maxdepth 1 -type f -perm -u+x -exec cp {} "$stage/wayland_bin/" \;
    chmod -R a+rX "$stage"
    chown "$user" "$stage/out"
    status=0
    "${as_user[@]}" env HOME="$stage/out" TIPPOMAT="$stage/bin/$(basename "$TIPPOMAT")" \
        E2E_BIN="$stage/e2e_bin" WAYLAND_BIN="$stage/wayland_bin" E2E_OUT="$stage/out" \
        bash "$stage/tests/${script#"$tests_dir"/}" "$@" || status=$?
    cp -a "$stage/out/." "$E2E_OUT/"
    rm -rf "$stage"
    exit "$status"
fi
mkdir -p "$E2E_OUT"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
export LC_ALL=${LC_ALL:-C.UTF-8}
export XDG_SESSION_TYPE=wayland
XDG_RUNTIME_DIR=$(mktemp -d)  # mode 0700, ours
export XDG_RUNTIME_DIR
unset WAYLAND_DISPLAY DISPLAY SWAYSOCK
# No session bus: nothing is started on the user's behalf (no portal here).
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-session-bus

SWAY_PID=
APP_PID=
RECEIVER_PID=
APP_WID=
KEYS=$E2E_OUT/keys.txt

stop_pid() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    kill -CONT "$1" 2>/dev/null || true  # a stopped one takes the signal only then
    wait "$1" 2>/dev/null || true
}

cleanup() {
    stop_pid "$APP_PID"
    stop_pid "$RECEIVER_PID"
    stop_pid "$SWAY_PID"
    stop_xvfb
    rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

# start_sway LAYOUT [CONFIG LINE...]: headless sway, 1024x768, the keyboard
# layout LAYOUT and the further lines of configuration, XWayland started at
# once; exports WAYLAND_DISPLAY, SWAYSOCK and DISPLAY (XWayland's).
start_sway() {
    SWAY_LAYOUT=$1
    cat >"$XDG_RUNTIME_DIR/sway.config" <<CONFIG
output HEADLESS-1 resolution 1024x768
input type:keyboard xkb_layout $1
xwayland force
exec echo "\$DISPLAY" >"$XDG_RUNTIME_DIR/xwayland-display"
CONFIG
    printf '%s\n' "${@:2}" >>"$XDG_RUNTIME_DIR/sway.config"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$XDG_RUNTIME_DIR/sway.config" >"$E2E_OUT/sway.log" 2>&1 &
    SWAY_PID=$!
    for _ in $(seq 1 200); do
        if [ -s "$XDG_RUNTIME_DIR/xwayland-display" ]; then
            DISPLAY=$(cat "$XDG_RUNTIME_DIR/xwayland-display")
            WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && find . -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -printf '%f\n' | sort | head -n 1)
            SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n 1)
            export DISPLAY WAYLAND_DISPLAY SWAYSOCK
            # XWayland answers once it has started.
            wait_for 5 xdpyinfo >/dev/null 2>&1 && return 0
            break
        fi
        kill -0 "$SWAY_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "sway with XWayland did not start (see $E2E_OUT/sway.log)" >&2
    return 1
}

# start_sway_without_xwayland LAYOUT: headless sway as start_sway starts it,
# with XWayland off: no X display at all; exports WAYLAND_DISPLAY and
# SWAYSOCK, and leaves DISPLAY unset.
start_sway_without_xwayland() {
    SWAY_LAYOUT=$1
    cat >"$XDG_RUNTIME_DIR/sway.config" <<CONFIG
output HEADLESS-1 resolution 1024x768
input type:keyboard xkb_layout $1
xwayland disable
exec touch "$XDG_RUNTIME_DIR/sway-started"
CONFIG
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$XDG_RUNTIME_DIR/sway.config" >"$E2E_OUT/sway.log" 2>&1 &
    SWAY_PID=$!
    if wait_for 10 test -e "$XDG_RUNTIME_DIR/sway-started"; then
        WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && find . -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -printf '%f\n' | sort | head -n 1)
        SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n 1)
        export WAYLAND_DISPLAY SWAYSOCK
        unset DISPLAY
        return 0
    fi
    echo "sway did not start (see $E2E_OUT/sway.log)" >&2
    return 1
}

# start_receiver [--frames]: the native Wayland window recording the keys;
# --frames: it also reads its key state once per frame, as a game does.
start_receiver() {
    : >"$KEYS"
    stdbuf -oL "$WAYLAND_BIN/wayland_key_receiver" tippomat-receiver "$@" >>"$KEYS" 2>"$E2E_OUT/receiver.err" &
    RECEIVER_PID=$!
    wait_ready "$KEYS" >/dev/null || { echo "the key receiver did not start" >&2; return 1; }
}

# xvfb_for_app [DISPLAY NUMBERS...]: Tippomat's window goes to an X server of
# its own (Xvfb on the first free of those displays, default :80 to :89)
# instead of XWayland: the receiver keeps the compositor's focus while
# Tippomat is clicked, and the window outlives the compositor. No window
# manager there: the X focus is set directly, and a message box is seen on
# that server.
APP_ON_XVFB=
xvfb_for_app() {
    local displays=${*:-$(seq 80 89)}
    XVFB_LOG_DIR=$E2E_OUT XVFB_DISPLAYS=${XVFB_DISPLAYS:-$displays} start_xvfb
    APP_ON_XVFB=1
}

# start_app [--job]: Tippomat on XWayland (or Xvfb); sets APP_WID, APP_X,
# APP_Y. --job: in a process group of its own, as a shell starts a job, so
# that SIGTSTP stops it.
start_app() {
    local job=()
    [ "${1:-}" != --job ] || job=("$(dirname "${BASH_SOURCE[0]}")/../support/own-process-group")
    ${job[@]+"${job[@]}"} "$TIPPOMAT" >"$E2E_OUT/tippomat.log" 2>&1 &
    APP_PID=$!
    find_app_window 0.3  # placed by sway
}

# The compositor's focus, as a user moves it.
focus_app() {
    [ -n "$APP_ON_XVFB" ] || swaymsg -q '[title="^Tippomat$"] focus'
    xdotool windowfocus --sync "$APP_WID"
}
focus_receiver() { swaymsg -q '[app_id="tippomat-receiver"] focus'; }

# The user's keyboard presses Shift with Tippomat focused: XWayland takes the
# keymap of the user's layout again (after another program's virtual
# keyboard, such as wtype's, it holds that program's keymap, on which
# xdotool finds neither Ctrl nor BackSpace).
user_keymap_to_app() {
    focus_app
    "$WAYLAND_BIN/layout_keyboard" "$SWAY_LAYOUT" 42
}

# The presses and releases from line FROM on, a line per press that typed a
# character: "<down ns> <up ns> <text> <frames that saw it down> <ms down by
# the sender's timestamps>", the last three but text "-" while it is still
# down.
holds_from() {
    awk -v from="${1:-1}" '
        NR < from { next }
        $1 == "key" && $3 != "-" && $4 != "repeat" { n++; down[n] = $2; text[n] = $3; up[n] = "-"; frames[n] = "-"; sent[n] = "-"; open[$3] = n }
        $1 == "up" && ($3 in open) { i = open[$3]; up[i] = $2; frames[i] = $4; sent[i] = $5; delete open[$3] }
        END { for (i = 1; i <= n; i++) print down[i], up[i], text[i], frames[i], sent[i] }' "$KEYS"
}

source "$(dirname "${BASH_SOURCE[0]}")/../support/window_driver.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/key_record.sh"

# screenshot NAME: the compositor's output as the user sees it (grim), and
# its tree of windows.
screenshot() {
    grim "$E2E_OUT/$1.png" || echo "no screenshot: $1" >&2
    swaymsg -t get_tree >"$E2E_OUT/$1.tree.json" || true
}
message_box_screenshot() {
    if [ -n "$APP_ON_XVFB" ]; then
        import -window root "$E2E_OUT/$1.png"
    else
        screenshot "$1"
    fi
}

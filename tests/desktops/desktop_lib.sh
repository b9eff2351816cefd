# shellcheck shell=bash
# Sourced by the real-desktop scripts: Tippomat on real GNOME or real KDE
# Plasma, its keys through the real xdg-desktop-portal and the desktop's own
# portal backend, as on a desktop.
#
# - a private session bus, and a second private bus standing in for the
#   system bus (GNOME Shell's login-manager code ends the shell without one);
#   a private XDG_RUNTIME_DIR and HOME;
# - the desktop headless at 1024x768 with XWayland: `gnome-shell --headless`
#   or `kwin_wayland --virtual` (with the Plasma shell for its panel and
#   notifications where a script asks for it);
# - the portal and its backend started by D-Bus activation when Tippomat
#   first asks for them;
# - a native Wayland window of the tests (wayland_key_receiver) taking the keys;
# - Tippomat's window on the desktop's XWayland;
# - the user (desktop_user.py): on GNOME the shell's own remote-desktop
#   input, a pointer and a keyboard kept open for the whole test, with which
#   the user clicks and types in Tippomat's window and answers the dialog; on
#   KDE xdotool on XWayland and KWin's scripting to give a window the focus
#   as a click would; screenshots through the desktop's own interface.
#
# Whatever a run starts carries TIPPOMAT_DESKTOP_RUN=<this run> in its
# environment, what D-Bus starts for it too (those are re-parented to PID 1):
# the end of the run finds them by that and ends them by PID.
#
# Environment (set by CTest): TIPPOMAT, E2E_BIN (the helpers of the Qt tests),
# WAYLAND_RECEIVER, E2E_OUT (logs and screenshots).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
: "${TIPPOMAT:?}" "${E2E_BIN:?}" "${WAYLAND_RECEIVER:?}" "${E2E_OUT:?}"
DESKTOPS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$E2E_OUT"
mkdir -p "$E2E_OUT"
export LC_ALL=C.UTF-8

RUN_TAG=tippomat-desktop-$$-$(date +%s%N)
RUN_DIR=$(mktemp -d /tmp/tippomat-desktop.XXXXXX)
export XDG_RUNTIME_DIR=$RUN_DIR/runtime HOME=$RUN_DIR/home
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME \
    XDG_STATE_HOME XDG_SESSION_DESKTOP DESKTOP_SESSION SESSION_MANAGER GNOME_SETUP_DISPLAY \
    DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS QT_QPA_PLATFORM
export XDG_SESSION_TYPE=wayland

DESKTOP=
WL_DISPLAY=
DESKTOP_X=  # XWayland's display number
APP_PID=
APP_WID=
KEYS=$E2E_OUT/keys.txt

# tagged COMMAND...: runs the command with the tag; "$!" of `tagged ... &` is
# the command's own process.
TAGGED=(env TIPPOMAT_DESKTOP_RUN="$RUN_TAG")
tagged() { "${TAGGED[@]}" "$@"; }

run_pids() {
    grep -lzx "TIPPOMAT_DESKTOP_RUN=$RUN_TAG" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

end_run() {
    local pids
    pids=$(run_pids)
    # shellcheck disable=SC2086 # a list of PIDs
    [ -z "$pids" ] || kill $pids 2>/dev/null || true
    for _ in $(seq 1 60); do
        pids=$(run_pids)
        [ -n "$pids" ] || break
        sleep 0.05
    done
    # shellcheck disable=SC2086 # a list of PIDs
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
    # Reaped, unless one of the script's own children will not end.
    for _ in $(seq 1 100); do
        [ -n "$(jobs -pr)" ] || break
        sleep 0.05
    done
    [ -n "$(jobs -pr)" ] || wait 2>/dev/null || true
    # The document portal's file system, and the display of an XWayland that
    # had to be killed.
    if mountpoint -q "$XDG_RUNTIME_DIR/doc" 2>/dev/null; then
        fusermount3 -u -z "$XDG_RUNTIME_DIR/doc" 2>/dev/null || umount -l "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
    fi
    if [ -n "$DESKTOP_X" ] && [ -e "/tmp/.X$DESKTOP_X-lock" ] &&
        ! kill -0 "$(tr -cd 0-9 <"/tmp/.X$DESKTOP_X-lock" 2>/dev/null)" 2>/dev/null; then
        rm -f "/tmp/.X$DESKTOP_X-lock" "/tmp/.X11-unix/X$DESKTOP_X"
    fi
    end_app_scope
    rm -rf "$RUN_DIR"
}
trap end_run EXIT
# A run that takes too long ends itself, cleaning up, before CTest's timeout
# would kill it without (what D-Bus started would stay behind). The shell
# acts on the signal only once the command it waits for returns, so the
# run's own children get the signal too a moment later.
trap 'echo "FAIL: the run took longer than ${DESKTOP_RUN_LIMIT:-200} s" >&2; exit 1' TERM
# shellcheck disable=SC2016 # expanded by the inner shell
"${TAGGED[@]}" sh -c 'sleep "$1" && kill -TERM "$2" && sleep 2 && pkill -TERM -P "$2"' \
    _ "${DESKTOP_RUN_LIMIT:-200}" $$ </dev/null >/dev/null 2>&1 &

bus_has() {  # bus_has NAME: the name has an owner on the session bus
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

needs() {  # needs PROGRAM...: the desktop's parts are installed, or the test is skipped
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null ||
            { echo "SKIP: $program is missing (script/test installs the desktops for its presets)" >&2; exit 77; }
    done
}

start_buses() {
    local address
    # The stand-in for the system bus activates nothing.
    address=$(tagged dbus-daemon --config-file="$DESKTOPS_DIR/../support/isolated-session-bus.conf" \
        --fork --nopidfile --print-address=1 2>>"$E2E_OUT/dbus.err")
    export DBUS_SYSTEM_BUS_ADDRESS=$address
    # The session bus starts what the machine's service files name, as on a
    # desktop; what those services say goes to their log.
    "${TAGGED[@]}" dbus-daemon --session --nofork --print-address=3 3>"$RUN_DIR/session-bus" \
        >>"$E2E_OUT/session-services.log" 2>&1 &
    wait_for 10 test -s "$RUN_DIR/session-bus" || { echo "no session bus" >&2; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$RUN_DIR/session-bus")
    export DBUS_SESSION_BUS_ADDRESS
}

# What D-Bus starts (the portal, its backend) finds the desktop.
activation_environment() {
    tagged dbus-update-activation-environment WAYLAND_DISPLAY="$WL_DISPLAY" DISPLAY="${DISPLAY:-}" \
        XDG_SESSION_TYPE=wayland "$@"
}

start_user() {
    # Accessibility on, as a screen reader turns it on: programs started
    # from now on show their controls to AT-SPI, where the tests read them.
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
    "${TAGGED[@]}" /usr/bin/python3 "$DESKTOPS_DIR/desktop_user.py" "$DESKTOP" --log "$E2E_OUT/user.log" \
        >"$E2E_OUT/user.out" 2>&1 &
    wait_for 30 bus_has org.tippomat.TestUser || { echo "the desktop user did not start" >&2; return 1; }
}

# user METHOD ARGS...: asks the desktop user (see desktop_user.py); prints the answer.
user() {
    local method=$1
    shift
    dbus-send --session --print-reply --reply-timeout=60000 --dest=org.tippomat.TestUser \
        /org/tippomat/TestUser "org.tippomat.TestUser.$method" "$@"
}

screenshot() {  # screenshot NAME: the screen as the user sees it
    user Screenshot "string:$E2E_OUT/$1.png" >/dev/null || echo "no screenshot: $1" >&2
}

# settled_screenshot NAME: the screen once a window that just came has been
# drawn: two screenshots in a row alike (for at most 3 s: a clock or an
# animation may never settle).
settled_screenshot() {
    local before now until=$(($(date +%s) + 3))
    screenshot "$1"
    before=$(convert "$E2E_OUT/$1.png" rgb:- | md5sum)
    while [ "$(date +%s)" -lt "$until" ]; do
        screenshot "$1"
        now=$(convert "$E2E_OUT/$1.png" rgb:- | md5sum)
        [ "$now" = "$before" ] && return 0
        before=$now
    done
}

# The desktop's XWayland: waits until it answers; exports DISPLAY.
use_xwayland() {
    DESKTOP_X=$1
    export DISPLAY=:$DESKTOP_X
    wait_for 30 timeout 5 xdpyinfo >/dev/null 2>&1 || { echo "XWayland :$DESKTOP_X does not answer" >&2; return 1; }
}

# --- GNOME -------------------------------------------------------------------

DESKTOP_PID=

# gnome_layout LAYOUT: the keyboard layout, set as GNOME's settings set it.
gnome_layout() {
    tagged gsettings set org.gnome.desktop.input-sources sources "[('xkb', '$1')]"
}

overview_shown() {
    dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell \
        org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:OverviewActive 2>/dev/null |
        grep -q 'boolean true'
}
overview_hidden() { ! overview_shown; }

# start_gnome_shell ATTEMPT: the shell headless with XWayland, up within 45 s
# or not at all; sets DESKTOP_PID, WL_DISPLAY, DISPLAY, XAUTHORITY.
start_gnome_shell() {
    local log=$E2E_OUT/gnome-shell.log
    echo "--- attempt $1" >>"$log"
    WL_DISPLAY=tippomat-gnome-$$-$1
    "${TAGGED[@]}" gnome-shell --headless --wayland --virtual-monitor 1024x768 \
        --wayland-display="$WL_DISPLAY" >>"$log" 2>&1 &
    DESKTOP_PID=$!
    # (The attempt's number goes into the command as it stands: inside
    # wait_for, $1 would be wait_for's own first argument.)
    local this_attempt="sed -n '/^--- attempt $1\$/,\$p' '$log'"
    wait_for 45 eval "$this_attempt | grep -q 'Using public X11 display'" ||
        { echo "no XWayland display in the shell's log" >&2; return 1; }
    XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' -printf '%T@ %p\n' |
        sort -n | tail -n 1 | cut -d' ' -f2-)  # the newest
    export XAUTHORITY
    use_xwayland "$(eval "$this_attempt" | sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' | head -n 1)" || return 1
    wait_for 45 bus_has org.gnome.Shell.Screenshot ||
        { echo "the shell's D-Bus interfaces did not come up" >&2; return 1; }
}

# start_gnome LAYOUT: GNOME Shell headless with XWayland, the keyboard layout
# LAYOUT, the user at the desktop; returns with the Overview left (the shell
# starts in it) and nothing focused.
start_gnome() {
    DESKTOP=gnome
    needs gnome-shell /usr/libexec/xdg-desktop-portal-gnome
    start_buses
    export XDG_CURRENT_DESKTOP=GNOME
    gnome_layout "$1"
    # Now and then, on a busy machine, the shell stalls while it starts: it
    # is started again then (the log tells how often).
    local attempt
    for attempt in 1 2 3; do
        start_gnome_shell "$attempt" && break
        echo "GNOME Shell did not come up (attempt $attempt):" >&2
        tail -n 5 "$E2E_OUT/gnome-shell.log" >&2
        # The attempt goes entirely, with its XWayland, and its name leaves
        # the bus before the next one claims it.
        pkill -KILL -P "$DESKTOP_PID" 2>/dev/null || true
        kill -KILL "$DESKTOP_PID" 2>/dev/null || true
        wait "$DESKTOP_PID" 2>/dev/null || true
        wait_for 10 eval '! bus_has org.gnome.Shell' || echo "org.gnome.Shell stays on the bus" >&2
        [ "$attempt" -lt 3 ] || return 1
    done
    activation_environment XAUTHORITY="$XAUTHORITY" XDG_CURRENT_DESKTOP=GNOME
    start_user
    # The shell shows the Overview once it has started; Escape leaves it.
    # The pointer's first move may bring it back (the pointer starts in the
    # hot corner): the pointer goes to the bottom of the screen first.
    wait_for 60 overview_shown ||
        { echo "GNOME Shell never showed the Overview:" >&2; tail -n 20 "$E2E_OUT/gnome-shell.log" >&2; return 1; }
    for _ in $(seq 1 10); do
        user Point int32:512 int32:760 >/dev/null
        overview_hidden || user Keys string:Escape >/dev/null
        wait_for 2 overview_hidden && ! wait_for 0.5 overview_shown && return 0
    done
    echo "the Overview did not close" >&2
    return 1
}

# --- KDE Plasma ----------------------------------------------------------------

# start_kde [--shell] [--global-shortcuts] [--without-xwayland]: KWin
# headless with XWayland, the user at the desktop (with the tray's
# StatusNotifierWatcher); --shell: the Plasma shell too (panel, tray,
# notifications); --global-shortcuts: KWin takes the desktop's global
# shortcuts as in a Plasma session (kglobalaccel, started by D-Bus
# activation), without them it leaves every key to the windows;
# --without-xwayland: no XWayland, no X display at all (DISPLAY unset).
start_kde() {
    local shell=false shortcuts=(--no-global-shortcuts) xwayland=(--xwayland)
    while [ $# -gt 0 ]; do
        case $1 in
            --shell) shell=true ;;
            --global-shortcuts) shortcuts=() ;;
            --without-xwayland) xwayland=() ;;
        esac
        shift
    done
    DESKTOP=kde
    needs kwin_wayland plasmashell /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
    start_buses
    export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    WL_DISPLAY=tippomat-kde-$$
    # A plain copy: the installed program carries a file capability that a
    # container may refuse to grant ("Operation not permitted").
    cp /usr/bin/kwin_wayland "$RUN_DIR/kwin_wayland"
    "${TAGGED[@]}" env KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$RUN_DIR/kwin_wayland" --virtual ${xwayland[@]+"${xwayland[@]}"} \
        --no-lockscreen ${shortcuts[@]+"${shortcuts[@]}"} --no-kactivities --socket "$WL_DISPLAY" \
        --width 1024 --height 768 >"$E2E_OUT/kwin.log" 2>&1 &
    local kwin=$! lock=
    DESKTOP_PID=$kwin
    # KWin holds XWayland's display lock itself.
    # shellcheck disable=SC2317 # called through wait_for
    find_kwin_display() {
        local f
        for f in /tmp/.X*-lock; do
            [ "$(tr -cd 0-9 <"$f" 2>/dev/null)" = "$kwin" ] && { lock=$f; return 0; }
        done
        return 1
    }
    if [ ${#xwayland[@]} -gt 0 ]; then
        wait_for 60 find_kwin_display || { echo "KWin did not start XWayland (see $E2E_OUT/kwin.log)" >&2; return 1; }
        lock=${lock#/tmp/.X}
        use_xwayland "${lock%-lock}"
    else
        unset DISPLAY
    fi
    wait_for 60 bus_has org.kde.KWin.ScreenShot2 || { echo "KWin did not come up" >&2; return 1; }
    activation_environment XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    start_user
    if $shell; then
        # The user keeps notifications on the screen for 30 s (the default
        # is 5 s), time enough for a screenshot on a busy machine.
        mkdir -p "$HOME/.config"
        printf '[Notifications]\nPopupTimeout=30000\n' >"$HOME/.config/plasmanotifyrc"
        "${TAGGED[@]}" env WAYLAND_DISPLAY="$WL_DISPLAY" QT_QPA_PLATFORM=wayland plasmashell --no-respawn \
            >"$E2E_OUT/plasmashell.log" 2>&1 &
        # Up once its tray shows the notifications' applet.
        wait_for 60 eval 'user Names string:plasmashell | grep -q "No unread notifications"' ||
            { echo "the Plasma shell did not come up" >&2; return 1; }
    fi
}

# The notifications sent to the desktop's notification server, recorded from
# the bus as they pass (what the desktop shows: application, summary, body).
NOTIFICATIONS=$E2E_OUT/notifications.txt
record_notifications() {
    "${TAGGED[@]}" dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
        >"$NOTIFICATIONS" 2>&1 &
    wait_for 10 grep -q 'member=NameAcquired\|NameAcquired' "$NOTIFICATIONS" || true
}

# KDE: the user's keyboard (portal_keyboard.py) for keys that must go
# through KWin, as a real keyboard's do; kde_key KEYSYM_HEX taps one.
start_kde_keyboard() {
    mkfifo "$RUN_DIR/keyboard"
    "${TAGGED[@]}" /usr/bin/python3 "$DESKTOPS_DIR/portal_keyboard.py" <"$RUN_DIR/keyboard" \
        >"$E2E_OUT/keyboard.txt" 2>&1 &
    exec 7>"$RUN_DIR/keyboard"
    wait_for 20 grep -q '^ready' "$E2E_OUT/keyboard.txt" || { echo "no keyboard on KDE" >&2; return 1; }
}
kde_key() {
    local sent
    # shellcheck disable=SC2034 # read by the condition eval runs
    sent=$(grep -c "^sent" "$E2E_OUT/keyboard.txt" || true)
    echo "$1" >&7
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for 5 eval '[ "$(grep -c "^sent" "$E2E_OUT/keyboard.txt")" -gt "$sent" ]'
}

# kwin_script NAME CODE: runs a KWin script once.
kwin_script() {
    local file=$RUN_DIR/$1.js
    printf '%s\n' "$2" >"$file"
    kwin() {
        dbus-send --session --print-reply --dest=org.kde.KWin /Scripting "org.kde.kwin.Scripting.$1" "${@:2}" >/dev/null
    }
    kwin loadScript "string:$file" "string:tippomat-$1"
    kwin start
    kwin unloadScript "string:tippomat-$1"
}

# --- the programs --------------------------------------------------------------

# The receiver; returns once it is shown.
start_receiver() {
    : >"$KEYS"
    "${TAGGED[@]}" env WAYLAND_DISPLAY="$WL_DISPLAY" stdbuf -oL "$WAYLAND_RECEIVER" >>"$KEYS" 2>"$E2E_OUT/receiver.err" &
    wait_ready "$KEYS" 30 >/dev/null || { echo "the Wayland receiver did not start" >&2; return 1; }
}

# start_x11_receiver X Y: the X11 tests' receiver on the desktop's XWayland,
# showing the characters it gets; its record in X11_KEYS, its window's middle
# in X11_RECEIVER_X, X11_RECEIVER_Y.
X11_KEYS=$E2E_OUT/x11-keys.txt
start_x11_receiver() {
    : >"$X11_KEYS"
    "${TAGGED[@]}" "$E2E_BIN/key_receiver" "$1" "$2" --show >>"$X11_KEYS" 2>"$E2E_OUT/x11-receiver.err" &
    local wid info
    wid=$(wait_ready "$X11_KEYS" 30) || { echo "the X11 receiver did not start" >&2; return 1; }
    # shellcheck disable=SC2016 # expanded by eval at each try
    wait_for 5 eval 'xwininfo -id "$wid" | grep -q IsViewable'
    info=$(xwininfo -id "$wid")
    X11_RECEIVER_X=$(($(awk '/Absolute upper-left X/ {print $4}' <<<"$info") + $(awk '/Width:/ {print $2}' <<<"$info") / 2))
    X11_RECEIVER_Y=$(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$info") + $(awk '/Height:/ {print $2}' <<<"$info") / 2))
}
# The X11 receiver gets the focus, as a click on it gives it; tried again
# until the window says it has it (a window KWin is still taking on).
focus_x11_receiver() {
    for _ in 1 2 3; do
        case $DESKTOP in
            gnome) click_at "$X11_RECEIVER_X" "$X11_RECEIVER_Y" ;;
            kde)
                kwin_script focus-x11 \
                    'for (const w of workspace.clientList()) { if (w.caption == "key receiver") { workspace.activeClient = w; } }'
                ;;
        esac
        # shellcheck disable=SC2016 # expanded by eval at each try
        wait_for 3 eval '[ "$(grep "^focus" "$X11_KEYS" | tail -n 1)" = "focus in" ]' && return 0
    done
    return 1
}


# start_text_window TITLE: a text window of GTK 4 (GNOME's own toolkit) on
# Wayland, where the keys can be seen; its record in TEXT_LOG.
TEXT_LOG=$E2E_OUT/text-window.txt
start_text_window() {
    : >"$TEXT_LOG"
    "${TAGGED[@]}" env WAYLAND_DISPLAY="$WL_DISPLAY" GDK_BACKEND=wayland /usr/bin/python3 "$DESKTOPS_DIR/text_window.py" "$1" \
        >>"$TEXT_LOG" 2>"$E2E_OUT/text-window.err" &
    wait_for 30 grep -q '^ready' "$TEXT_LOG" || { echo "the text window did not start" >&2; return 1; }
}
text_window_text() { sed -n 's/^text //p' "$TEXT_LOG" | tail -n 1; }

# The characters that arrived in the receiver, "<ns> <text>" a line, from
# line FROM of its record on.
source "$DESKTOPS_DIR/../support/key_record.sh"

# As launched from the desktop's menu: the desktop entry installed, and the
# program in the systemd scope a launcher starts it in,
# app-org.tippomat.tippomat-<n>.scope, from which xdg-desktop-portal 1.16
# takes a program's application id. Where no systemd manages the cgroups
# (a container) the scope is made as systemd would make it; where one does,
# or the cgroup tree cannot be written, the test is skipped (exit 77).
APP_SCOPE=
end_app_scope() {
    [ -n "$APP_SCOPE" ] || return 0
    # The scope, then the slices made for it where they are left empty.
    local dir=$APP_SCOPE
    for _ in 1 2 3 4 5; do
        rmdir "$dir" 2>/dev/null || break
        dir=${dir%/*}
    done
}
as_if_launched() {
    local tree
    tree=$(findmnt -n -t cgroup2 -o TARGET 2>/dev/null | head -n 1)
    if [ -d /run/systemd/system ] || [ -z "$tree" ]; then
        echo "SKIP: no cgroup tree of our own to put Tippomat in a launcher's scope" >&2
        exit 77
    fi
    APP_SCOPE=$tree/user.slice/user-$(id -u).slice/user@$(id -u).service/app.slice/app-org.tippomat.tippomat-$$.scope
    mkdir -p "$APP_SCOPE" 2>/dev/null || { echo "SKIP: $tree cannot be written" >&2; APP_SCOPE=; exit 77; }
    mkdir -p "$HOME/.local/share/applications"
    cp "$DESKTOPS_DIR/../../packaging/linux/org.tippomat.tippomat.desktop" "$HOME/.local/share/applications/"
    # shellcheck disable=SC2016 # expanded by the inner shell
    LAUNCHED=(sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$APP_SCOPE")
}
LAUNCHED=()

# trust_key_guard: the key guard's desktop entry, as the package installs it
# (packaging/linux), naming the guard beside TIPPOMAT: KWin offers its fake
# input to the program an entry names and asks for it.
trust_key_guard() {
    local guard
    guard=$(dirname "$(readlink -f "$TIPPOMAT")")/tippomat-keyguard
    mkdir -p "$HOME/.local/share/applications"
    sed "s|@TIPPOMAT_KEY_GUARD_PROGRAM@|$guard|" \
        "$DESKTOPS_DIR/../../packaging/linux/org.tippomat.tippomat.keyguard.desktop.in" \
        >"$HOME/.local/share/applications/org.tippomat.tippomat.keyguard.desktop"
}

# start_app [--job] [X Y]: Tippomat on the desktop's XWayland, told of the
# Wayland session (as launched from the menu after as_if_launched); its
# window moved to X Y (default: the bottom right, where the dialogs and the
# receiver leave it visible). --job: in a process group of its own, as a
# shell starts a job, so that SIGTSTP stops it. Sets APP_WID, APP_X, APP_Y.
start_app() {
    local job=()
    if [ "${1:-}" = --job ]; then
        job=("$DESKTOPS_DIR/../support/own-process-group")
        shift
    fi
    "${TAGGED[@]}" env WAYLAND_DISPLAY="$WL_DISPLAY" "${LAUNCHED[@]}" ${job[@]+"${job[@]}"} "$TIPPOMAT" >"$E2E_OUT/tippomat.log" 2>&1 &
    APP_PID=$!
    find_app_window 0.2
    xdotool windowmove "$APP_WID" "${1:-620}" "${2:-520}"
    wait_for 5 app_window_moved "${1:-620}" || { echo "Tippomat's window did not move" >&2; return 1; }
}

# Sets APP_X, APP_Y (the top left of the window's inside on the screen);
# true when the window is at X or right of it.
app_window_moved() {
    local info
    info=$(xwininfo -id "$APP_WID")
    APP_X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    APP_Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    [ "$APP_X" -ge "$1" ]
}

app_running() { [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; }

# start_desktop_with_app gnome|kde: the desktop (GNOME on the us layout, or
# KDE Plasma's KWin), the receiver, and Tippomat's window on it.
start_desktop_with_app() {
    case $1 in
        gnome) start_gnome us ;;
        kde) start_kde ;;
    esac
    start_receiver
    [ "$1" != gnome ] || find_receiver
    start_app
}

# --- the user's hands ------------------------------------------------------------
# Tippomat's window is driven as window_driver.sh drives it, with the input
# of the desktop under test: on GNOME the pointer and keyboard of the shell's
# own remote-desktop interface (what the shell does with them is what it
# does with a user's: focus, the dialog, the window under the pointer); on
# KDE xdotool on XWayland, the receiver given the focus by a KWin script.
source "$DESKTOPS_DIR/../support/window_driver.sh"

RECEIVER_X=
RECEIVER_Y=

click_at() {  # click_at X Y: a left click there on the screen
    case $DESKTOP in
        gnome) user Click "int32:$1" "int32:$2" >/dev/null ;;
        kde) pointer_to "$1" "$2" && xdotool click 1 ;;
    esac
}

press() {  # press KEY...: keys as xdotool names them (ctrl+a, BackSpace, Return)
    case $DESKTOP in
        gnome) user Keys "string:$*" >/dev/null ;;
        kde) xdotool key --delay 20 "$@" ;;
    esac
}

type_text() {
    case $DESKTOP in
        gnome) user Keys "string:$(printf '%s' "$1" | sed 's/ /space/g; s/./& /g')" >/dev/null ;;
        kde) xdotool type --delay 20 -- "$1" ;;
    esac
}

# Tippomat's window gets the focus (a click on a label of it).
focus_app() {
    case $DESKTOP in
        gnome) click Label5 ;;
        kde) xdotool windowfocus --sync "$APP_WID" ;;
    esac
}

# What Tippomat's fields and key label show, as AT-SPI reads them.
field_text() {  # field_text 1|2: the text of Text1 or Text2
    user Fields string:Tippomat | sed -n 's/^ *string "[0-9-]* \(.*\)"$/\1/p' | sed -n "${1//[^0-9]/}p"
}
# The key label shows 'K'; AT-SPI names it K.
key_label_is() { user Names string:Tippomat | grep -qF "string \"label: $1\""; }

# What was typed is read back and typed again where it did not arrive: on
# GNOME XWayland may drop the first keys after it gets the keyboard (it is
# handed the keymap then), on KDE a window that just came may take the focus.
set_field() {  # set_field Text1|Text2 TEXT
    # shellcheck disable=SC2034 # read by the condition eval runs
    local field=${1#Text} want=$2
    for _ in 1 2 3; do
        focus_app
        click "$1"
        press ctrl+a BackSpace
        [ -z "$2" ] || type_text "$2"
        # shellcheck disable=SC2016 # expanded by eval at each try
        wait_for 2 eval '[ "$(field_text "$field")" = "$want" ]' && return 0
    done
    echo "$1 does not take \"$2\"" >&2
    return 1
}
choose_key() {  # choose_key CHARACTER
    for _ in 1 2 3; do
        focus_app
        click Command1
        type_text "$1"
        wait_for 2 key_label_is "$(tr '[:lower:]' '[:upper:]' <<<"$1")" && return 0
    done
    echo "the key $1 was not taken" >&2
    return 1
}

# The receiver gets the focus, as a click on it gives it.
focus_receiver() {
    case $DESKTOP in
        gnome) click_at "$RECEIVER_X" "$RECEIVER_Y" ;;
        kde)
            kwin_script focus-receiver \
                'for (const w of workspace.clientList()) { if (w.resourceClass == "tippomat-receiver") { workspace.activeClient = w; } }'
            ;;
    esac
    wait_for 5 receiver_focused || true  # GNOME does not always tell a window it already had
}
receiver_focused() { [ "$(grep '^focus' "$KEYS" | tail -n 1)" = "focus in" ]; }

# Where the receiver is (the middle of its green), from a screenshot; waits
# until it shows.
find_receiver() {
    # shellcheck disable=SC2317 # called through wait_for
    receiver_shown() {
        screenshot receiver-placed
        local where w h x y
        where=$(convert "$E2E_OUT/receiver-placed.png" -fill black -fuzz 2% +opaque '#2e7d32' \
            -trim -format '%w %h %X %Y' info: 2>/dev/null) || return 1
        read -r w h x y <<<"$where"
        [ "$w" -ge 100 ] && [ "$h" -ge 100 ] || return 1
        RECEIVER_X=$((${x#+} + w / 2))
        RECEIVER_Y=$((${y#+} + h / 2))
    }
    wait_for 10 receiver_shown || { echo "the receiver does not show" >&2; return 1; }
}

# shown APP NAME: an accessible object of that name shows in the application
# (AT-SPI), e.g. a button of a dialog.
shown() { user Find "string:$1" "string:$2" | grep -q true; }
gone() { ! shown "$@"; }

# A message box gets the focus as a click on it gives it (on GNOME, whose
# shell gives it only then), and is photographed once drawn.
focus_message_box() {
    case $DESKTOP in
        gnome)
            local info
            info=$(xwininfo -id "$1")
            click_at $(($(awk '/Absolute upper-left X/ {print $4}' <<<"$info") + 10)) \
                $(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$info") + 10))
            ;;
        kde) xdotool windowfocus --sync "$1" ;;
    esac
}
message_box_screenshot() { settled_screenshot "$1"; }

# GNOME's dialog of the RemoteDesktop portal; it takes the keyboard a moment
# after it shows.
gnome_dialog_shown() { shown xdg-desktop-portal-gnome "Remote desktop"; }
# A click on the dialog's header. Parented by Tippomat's X11 window, the
# dialog is an X11 window too (with its shadow around the 500x300 dialog).
click_gnome_dialog() {
    local wid info x y w h
    wid=$(xdotool search --onlyvisible --name '^Remote desktop$' 2>/dev/null | head -n 1) || return 1
    [ -n "$wid" ] || return 1
    info=$(xwininfo -id "$wid")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    click_at $((x + w / 2)) $((y + (h - 300) / 2 + 18))
}
gnome_dialog_focused() {
    user States string:xdg-desktop-portal-gnome "string:Remote desktop" | grep -q '"active"'
}
# The dialog's switch "Allow remote interaction" is on.
gnome_interaction_allowed() {
    user States string:xdg-desktop-portal-gnome "string:Allow remote interaction" | grep -q '"checked"'
}
# answer_gnome_dialog share|cancel: the user's answer by keyboard (Return on
# the focused row turns "Allow remote interaction" on when it is off, Alt+S
# shares, Alt+C cancels), once the dialog shows and has the keyboard. Should
# the dialog stay, the user answers again with the pointer, as a screen
# reader does it (the keys may have come before the dialog took them).
answer_gnome_dialog() {
    wait_for 20 gnome_dialog_shown || return 1
    # The user reads the dialog before answering: it has settled on the
    # screen (an answer at its first frame can reach the backend before it
    # has set up the session it asks about).
    settled_screenshot dialog-asked
    # The shell may leave the keyboard where it was (a message box just
    # closed there): the user clicks the dialog's header first.
    wait_for 1 gnome_dialog_focused || click_gnome_dialog
    wait_for 5 gnome_dialog_focused || return 1
    case $1 in
        share)
            gnome_interaction_allowed || press Return
            press alt+s
            ;;
        cancel) press alt+c ;;
    esac
    wait_for 5 gnome_dialog_gone && return 0
    log "the dialog stays: the user answers again"
    screenshot dialog-stays
    case $1 in
        share) share_by_pointer ;;
        cancel) user_acts xdg-desktop-portal-gnome "_Cancel Cancel" click || true ;;
    esac
    wait_for 10 gnome_dialog_gone
}
gnome_dialog_gone() { gone xdg-desktop-portal-gnome "Remote desktop"; }
# The user shares as a screen reader does it: the switch turned on where it is
# off, then "Share".
share_by_pointer() {
    gnome_interaction_allowed ||
        user_acts xdg-desktop-portal-gnome "Allow remote interaction" toggle || true
    user_acts xdg-desktop-portal-gnome "_Share Share" click || true
}

# user_acts APP NAME ACTION: an accessible object's action, as a screen
# reader does it.
user_acts() { user Act "string:$1" "string:$2" "string:$3" | grep -q true; }

# click_shell_item NAME: a click in the middle of what the shell shows under
# that name (waits for it to show).
click_shell_item() {
    local x y w h
    # shellcheck disable=SC2317 # called through wait_for
    extents() {
        read -r x y w h < <(user Extents string:gnome-shell "string:$1" |
            awk '/int32/ {printf "%s ", $2} END {print ""}')
        [ "$x" -ge 0 ]
    }
    wait_for 5 extents "$1" || return 1
    click_at $((x + w / 2)) $((y + h / 2))
}

# The user clicks the shell's sharing indicator in the top bar, which ends
# every remote session.
click_sharing_indicator() { click_shell_item "Stop Screen Sharing"; }

# The caption of Tippomat's start button, as AT-SPI reads it.
caption() {
    user Names string:Tippomat | sed -n 's/^ *string "push button: \(Start\|Stopp\)"$/\1/p' | head -n 1
}
caption_is() { [ "$(caption)" = "$1" ]; }

# The desktop has just ended the session during a run: a message says so and
# what to do, the button reads "Start" again, and no key comes after it.
expect_ended_by_the_desktop() {
    local ended
    ended=$(record_lines)
    expect_message_box ended \
        "it says the desktop ended the remote control" "vom Desktop beendet" \
        "it says what to do" 'erneut auf „Start“ klicken'
    close_message_box
    check "the button reads Start again" caption_is Start
    sleep 1
    check "no key after the end" test "$(keys_from "$ended" | wc -l)" -eq 0
}

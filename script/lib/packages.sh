# shellcheck shell=bash
# Sourced by the scripts: installs Debian packages that are missing.
# Usage: need_packages pkg...  (or one of the groups below)

need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]} ..."
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if [ -z "${TIPPOMAT_APT_UPDATED:-}" ]; then
        "${sudo[@]}" apt-get update -qq
        export TIPPOMAT_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What every build needs.
need_build_tools() {
    need_packages build-essential cmake ninja-build
}

# The core's tests (GoogleTest) and the icon check (ImageMagick, rsvg).
need_core_test_packages() {
    need_build_tools
    need_packages libgtest-dev imagemagick librsvg2-bin
}

# The Linux build (Qt 6 on X11, the Wayland keystroke paths), and Qt's own
# texts in German (qt6-translations-l10n: the fields' context menu).
need_linux_packages() {
    need_build_tools
    need_wayland_build
    need_packages qt6-base-dev qt6-qpa-plugins libx11-dev libxtst-dev libxi-dev libx11-xcb-dev libxcb1-dev fonts-liberation \
        qt6-translations-l10n
}

# The X server and the tools that drive it like a user (xset: the user's
# key repeat), for tests, benchmarks and script/run's demonstration.
need_xvfb_packages() {
    need_packages xvfb xdotool xclip x11-utils x11-xkb-utils x11-xserver-utils xkb-data imagemagick
}

# The Linux build's tests on X11: the core, the Qt window, the end-to-end
# tests on Xvfb, the robustness suite (python3), the German locale, and for
# the screen-reader test AT-SPI's accessibility bus and its Python bindings.
need_x11_test_packages() {
    need_core_test_packages
    need_linux_packages
    need_xvfb_packages
    need_packages locales python3 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    need_german_locale
}

# The Wayland tests: headless sway with XWayland, and without it the window
# on Qt's Wayland platform (grim: screenshots; unshare from util-linux).
need_wayland_test_packages() {
    need_x11_test_packages
    need_packages wayland-protocols sway xwayland grim util-linux qt6-wayland
}

# The portal tests: mutter with the RemoteDesktop portal's stand-in on a
# private session bus.
need_portal_test_packages() {
    need_wayland_test_packages
    need_packages mutter dbus-daemon dbus-bin python3-dbus python3-gi
}

# Every test of the Linux build but the packages': the above and the portal
# path on real GNOME and KDE Plasma (about 900 packages of the desktops).
need_linux_test_packages() {
    need_portal_test_packages
    need_gnome_desktop_packages
    need_kde_desktop_packages
}

# The .deb's tests: Debian's checkers (lintian with man-db, AppStream,
# desktop-file-utils), the source package's tools, and the X11 tests' tools
# for the installed program's end-to-end run; debootstrap for the source
# package built in a chroot.
need_packaging_test_packages() {
    need_x11_test_packages
    need_packages lintian man-db appstream desktop-file-utils dpkg-dev devscripts git xz-utils file binutils
}
need_source_build_packages() {
    need_packaging_test_packages
    need_packages debootstrap
}

# The lint tests (tests/lint): shellcheck, clang-format, and git to list
# the files.
need_lint_packages() {
    need_packages shellcheck clang-format git
}

# The real desktops of the portal tests (tests/desktops), started headless:
# GNOME Shell with xdg-desktop-portal and its GNOME backend (GTK 4 through
# python3-gi for a text window of the desktop's own kind); KWin with the KDE
# backend, which needs Qt's Wayland platform, plasma-workspace (its dialogs'
# QML, the notifications) and the QML modules those load, and
# plasma-desktop for the Plasma shell's panel, and the QML module System
# Settings' pages need (the shortcuts page, where KDE lists Tippomat's F6).
# D-Bus from Python drives them; AT-SPI reads their dialogs and indicators.
need_gnome_desktop_packages() {
    need_packages gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome xwayland libglib2.0-bin \
        dconf-gsettings-backend dbus-daemon dbus-bin python3-dbus python3-gi gir1.2-gtk-4.0 gir1.2-atspi-2.0 at-spi2-core \
        x11-utils x11-xserver-utils xdotool xclip imagemagick
}
need_kde_desktop_packages() {
    need_packages kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 plasma-workspace \
        plasma-desktop qml-module-qtquick2 qml-module-qtquick-layouts qml-module-qtquick-controls2 \
        qml-module-org-kde-kirigami2 qml-module-org-kde-kcm kde-cli-tools dbus-daemon dbus-bin python3-dbus python3-gi gir1.2-atspi-2.0 \
        at-spi2-core x11-utils xdotool xclip imagemagick
}

# The Windows cross build, and Wine for its tests.
need_windows_packages() {
    need_build_tools
    # wixl and msitools (msibuild): the windows build makes the MSI installer
    # beside the zip; osslsigncode signs both when a key is given, and the
    # packaging tests sign with a throw-away one (openssl).
    need_packages g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine wine64 wixl msitools \
        osslsigncode openssl
}
need_windows_test_packages() {
    need_windows_packages
    need_xvfb_packages
    need_packages python3
}
# The zip's and the MSI's tests: unzip, and objdump for the stripped exes.
need_windows_packaging_test_packages() {
    need_windows_test_packages
    need_packages unzip binutils binutils-mingw-w64-x86-64
}

# The fuzz build: clang with libFuzzer.
need_fuzz_packages() {
    need_build_tools
    need_packages clang-14 libclang-rt-14-dev
}

# de_DE.UTF-8 (comma as decimal separator), for the locale tests.
need_german_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
    echo "Generating the locale de_DE.UTF-8 ..."
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
        "${sudo[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
        echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen >/dev/null
}

# What the Linux front end's build needs for its Wayland keystroke path:
# libwayland-client, libxkbcommon with the XKB data, and wayland-scanner;
# for the key guard of the portal path libdbus-1 (the socket of a bus
# connection).
need_wayland_build() {
    # wayland-protocols: the test receiver's xdg-shell, configured with the build.
    need_packages pkg-config libwayland-dev libxkbcommon-dev xkb-data wayland-protocols libdbus-1-dev
}

# Sourced by the scripts: installs Debian packages that are missing.
# Usage: need_packages pkg...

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

# What the Linux front end's build needs for its Wayland keystroke path:
# libwayland-client, libxkbcommon with the XKB data, and wayland-scanner.
need_wayland_build() {
    need_packages pkg-config libwayland-dev libxkbcommon-dev xkb-data
}

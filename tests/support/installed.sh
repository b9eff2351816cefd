# shellcheck shell=bash
# Sourced by the tests that use Debian packages beyond the build's. A test
# never installs anything: what its preset needs, script/test installs before
# the run. A test whose packages are missing, or that needs root in a run
# without it, is skipped with CTest's skip code (77) and says why.
#   require_packages PKG...   skips unless every package is installed
#   require_root WHAT         skips unless the run is root's

require_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "SKIP: not installed: ${missing[*]} (script/test installs them for its presets)" >&2
    exit 77
}

require_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    echo "SKIP: $1 needs root (as CI runs)" >&2
    exit 77
}

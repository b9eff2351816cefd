#!/usr/bin/env bash
# The Debian source package built as Debian builds it: in a minimal Debian 12
# chroot (debootstrap --variant=minbase), with the build dependencies from
# Debian's own packages, as an unprivileged user, by dpkg-buildpackage, with
# no network during the build. Then lintian on the .dsc and the .deb, the
# distribution's hardening in the program, the build-time tests run, the
# .deb beside the CPack one (same files, description and dependencies), and
# installed, run and purged in the chroot.
#
# Needs root and, for the first run (or when the build dependencies change),
# Debian's mirror; skips (77) without them. The chroot with the build
# dependencies stays in build/chroot/bookworm, so that later runs only build.
# Times go to $E2E_OUT/times.txt.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
: "${E2E_OUT:?}"
require_root "debootstrap and chroot"
require_packages debootstrap dpkg-dev lintian git xz-utils binutils file

mirror=http://deb.debian.org/debian
root=$ROOT/build/chroot/bookworm
out=$E2E_OUT
mkdir -p "$out"
: >"$out/times.txt"

# mirror_reachable: Debian's mirror gives bookworm's Release file to apt.
mirror_reachable() {
    local release status=0
    release=$(mktemp)
    timeout 30 /usr/lib/apt/apt-helper download-file "$mirror/dists/bookworm/Release" "$release" \
        >/dev/null 2>&1 || status=1
    rm -f "$release"
    return $status
}

# in_chroot [--offline] COMMAND...: runs COMMAND in the chroot, in mount and
# PID namespaces of its own (its /proc and /dev go away with it); --offline
# adds a network namespace of its own, with no interface up but loopback's.
in_chroot() {
    local net=()
    if [ "$1" = --offline ]; then
        net=(--net)
        shift
    fi
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare --mount --pid --fork "${net[@]}" -- bash -c '
        root=$1
        shift
        mount -t proc proc "$root/proc"
        mount -t tmpfs -o mode=0755,size=1m dev "$root/dev"
        for node in null zero full random urandom tty; do
            touch "$root/dev/$node"
            mount --bind "/dev/$node" "$root/dev/$node"
        done
        ln -s /proc/self/fd "$root/dev/fd"
        mkdir "$root/dev/pts" "$root/dev/shm"
        exec chroot "$root" "$@"' bash "$root" "$@"
}

# timed LABEL COMMAND...: runs it and writes its wall-clock time.
timed() {
    local label=$1 started status=0
    shift
    started=$(date +%s)
    "$@" || status=$?
    echo "$label: $(( $(date +%s) - started )) s" | tee -a "$out/times.txt"
    return $status
}

echo "--- the source package (script/package --worktree source)"
"$ROOT/script/package" --worktree source
dsc=$(ls "$ROOT"/build/source/tippomat_*.dsc)
debian_version=$(basename "$dsc" .dsc)
debian_version=${debian_version#tippomat_}

if [ ! -e "$root/.ready" ]; then
    mirror_reachable || { echo "SKIP: $mirror is not reachable, and there is no chroot in $root yet"; exit 77; }
    echo "--- debootstrap --variant=minbase bookworm $root"
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    timed "debootstrap --variant=minbase bookworm" \
        debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1 ||
        { tail -n 20 "$out/debootstrap.log"; fail "debootstrap"; finish; }
    in_chroot useradd --create-home --home-dir /home/builder builder
    touch "$root/.ready"
fi

echo "--- the build dependencies, from Debian's packages"
rm -rf "$root/build"
mkdir -p "$root/build"
cp "$(dirname "$dsc")"/tippomat_* "$root/build/"
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends)
if ! in_chroot --offline apt-get -s build-dep "/build/$(basename "$dsc")" 2>/dev/null |
    grep -q '^0 upgraded, 0 newly installed'; then
    mirror_reachable || { echo "SKIP: build dependencies missing in the chroot and $mirror not reachable"; exit 77; }
    in_chroot apt-get -q update >/dev/null
    timed "apt-get build-dep" in_chroot "${apt_get[@]}" build-dep "/build/$(basename "$dsc")" \
        >"$out/build-dep.log" 2>&1 || { tail -n 20 "$out/build-dep.log"; fail "build dependencies"; finish; }
fi
in_chroot dpkg-query -W >"$out/chroot-packages.txt"
echo "$(wc -l <"$out/chroot-packages.txt") packages in the chroot"

echo "--- dpkg-buildpackage, as the user builder, without network"
in_chroot chown -R builder: /build
build_log=$out/build.log
if timed "dpkg-buildpackage (no network)" in_chroot --offline \
    setpriv --reuid=builder --regid=builder --init-groups env -i HOME=/home/builder PATH=/usr/bin:/bin \
    LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS=parallel=2 bash -c \
    "cd /build && dpkg-source -x $(basename "$dsc") src >/dev/null && cd src && nice dpkg-buildpackage -us -uc" \
    >"$build_log" 2>&1; then
    echo "ok: built"
else
    tail -n 40 "$build_log"
    fail "dpkg-buildpackage"
    finish
fi
deb=$root/build/tippomat_${debian_version}_amd64.deb
check "the .deb is there" test -s "$deb"
cp "$build_log" "$deb" "$root/build/tippomat_${debian_version}.dsc" "$out/" 2>/dev/null || true

echo "--- the tests run at build time (dh_auto_test)"
check "ctest ran the core's tests and all passed" grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$build_log"
grep -E 'tests passed|Total Test time' "$build_log" || true

echo "--- lintian on the .dsc and the .deb"
check "lintian on the .dsc: no error, no warning" \
    lintian --fail-on error,warning --display-info "$root/build/tippomat_${debian_version}.dsc"
# But one: Debian's archive wants the first upload to close the bug that
# announced it (an ITP). This package is made upstream, for no upload; a
# distribution that takes it writes its own first entry, closing its own.
check "lintian on the .deb: no error, no warning (but initial-upload-closes-no-bugs)" \
    lintian --fail-on error,warning --display-info --suppress-tags initial-upload-closes-no-bugs "$deb"

echo "--- the distribution's hardening, and only its flags"
check_hardening "$deb"
compile=$(grep -E -- '-c [^ ]*src/linux/linux_main\.cpp' "$build_log" || true)
check "linux_main.cpp compiled with dpkg-buildflags' flags" \
    grep -qE -- '-g -O2 .*-fstack-protector-strong .*-D_FORTIFY_SOURCE=2' <<<"$compile"
check "_FORTIFY_SOURCE given once (by the distribution alone)" \
    test "$(grep -o -- '-D_FORTIFY_SOURCE=[0-9]' <<<"$compile" | wc -l)" -eq 1

echo "--- beside the CPack .deb"
if [ -s "$(deb_file)" ]; then
    files() {
        dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||' | grep -v -e '^$' -e '^usr/share/doc/tippomat/changelog' | sort
    }
    check "the same files (but the changelog's name)" diff <(files "$(deb_file)") <(files "$deb")
    for field in Description Section Priority Maintainer Homepage Recommends; do
        check "the same $field" test "$(dpkg-deb -f "$(deb_file)" "$field")" = "$(dpkg-deb -f "$deb" "$field")"
    done
    names() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | sort; }
    check "the same dependencies" diff <(names "$(deb_file)") <(names "$deb")
    echo "Depends: $(dpkg-deb -f "$deb" Depends)"
else
    echo "(no CPack .deb in $BUILD to compare with)"
fi

echo "--- installed, run and purged in the chroot"
cp "$deb" "$root/tmp/"
if in_chroot "${apt_get[@]}" install "/tmp/$(basename "$deb")" >"$out/install.log" 2>&1; then
    # shellcheck disable=SC2016 # dpkg-query's field
    check "installed at $debian_version" test "$(in_chroot dpkg-query -W -f='${Version}' tippomat)" = "$debian_version"
    status=0
    in_chroot env -u DISPLAY tippomat >"$out/run.txt" 2>&1 || status=$?
    cat "$out/run.txt"
    check "it runs: without a display it says so, status 1" \
        bash -c "test $status -eq 1 && grep -q DISPLAY '$out/run.txt'"
    in_chroot "${apt_get[@]}" purge tippomat >/dev/null 2>&1
    check "purged: nothing left" test ! -e "$root/usr/bin/tippomat" -a ! -e "$root/usr/share/doc/tippomat"
else
    tail -n 20 "$out/install.log"
    fail "apt-get install of the .deb in the chroot"
fi
rm -f "$root/tmp/$(basename "$deb")"
cat "$out/times.txt"
finish

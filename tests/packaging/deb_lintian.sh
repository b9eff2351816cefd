#!/usr/bin/env bash
# Debian's checker on the .deb, failing on any error or warning as Debian's
# archive does; then what lintian reports only as information, checked here:
# the hardening of the program and the package's contents, the manual pages
# in English and German.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages lintian binutils file man-db
deb=$(deb_file)

echo "--- lintian"
check "lintian: no error, no warning" lintian --fail-on error,warning --display-info "$deb"

unpack_deb
check "the package's version is the project version" \
    test "$(dpkg-deb -f "$deb" Version)" = "$TIPPOMAT_VERSION"
check_hardening "$deb"
# The flags as given to the compiler, for the fortified calls (the program
# happens to call none that the compiler could check).
commands=$(grep -F 'linux_main.cpp' "$BUILD/compile_commands.json")
check "compiled with -D_FORTIFY_SOURCE=2" grep -q -- '-D_FORTIFY_SOURCE=2' <<<"$commands"
check "compiled with -fstack-protector-strong" grep -q -- '-fstack-protector-strong' <<<"$commands"

for size in 16 32 48 64 128 256; do
    check "icon ${size}x${size}" test -s "$UNPACKED/usr/share/icons/hicolor/${size}x${size}/apps/org.tippomat.tippomat.png"
done
check "scalable icon" test -s "$UNPACKED/usr/share/icons/hicolor/scalable/apps/org.tippomat.tippomat.svg"
check "changelog entry of this version" \
    bash -c "zcat '$UNPACKED/usr/share/doc/tippomat/changelog.gz' | head -n 1 | grep -qF 'tippomat ($TIPPOMAT_VERSION)'"
copyright=$UNPACKED/usr/share/doc/tippomat/copyright
check "DEP-5 copyright, MIT (Expat)" grep -q '^License: Expat' "$copyright"
check "the copyright file carries the virtual keyboard protocol's notice" bash -c \
    "grep -q '^Files: src/linux/wayland/protocols/virtual-keyboard-unstable-v1.xml' '$copyright' &&
     grep -q 'Copyright: 2008-2011 Kristian Høgsberg' '$copyright' &&
     grep -q 'permission notice (including the next' '$copyright'"
check "no lintian override shipped" test ! -e "$UNPACKED/usr/share/lintian/overrides/tippomat"

# manual_page LANGUAGE PAGE HEADING...: the page as man shows it, without
# warnings, with its version and these section headings.
manual_page() {
    local lang=$1 page=$UNPACKED/usr/share/man/$2 manual heading
    shift 2
    echo "--- the $lang manual page as man shows it"
    check "the $lang manual page is there" test -s "$page"
    manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$BUILD/man-warnings.txt")
    echo "$manual" | head -n 12
    check "the $lang manual page renders without warnings" test ! -s "$BUILD/man-warnings.txt"
    for heading in "$@"; do
        check "$lang manual section $heading" bash -c "grep -q '^$heading\$' <<<\"\$0\"" "$manual"
    done
    check "the $lang manual page carries the version" bash -c "grep -qF 'Tippomat $TIPPOMAT_VERSION' <<<\"\$0\"" "$manual"
}
manual_page English man1/tippomat.1.gz NAME SYNOPSIS DESCRIPTION USAGE 'WHERE THE KEYS GO' F6 'EXIT STATUS' \
    ENVIRONMENT 'REPORTING BUGS'
manual_page German de/man1/tippomat.1.gz BEZEICHNUNG ÜBERSICHT BESCHREIBUNG BEDIENUNG 'WOHIN DIE TASTEN GEHEN' F6 \
    EXIT-STATUS UMGEBUNG 'FEHLER MELDEN'
finish

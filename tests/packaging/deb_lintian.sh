#!/usr/bin/env bash
# Debian's checker on the .deb, failing on any error or warning as Debian's
# archive does; then what lintian reports only as information, checked here:
# the hardening of the program and the package's contents.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages lintian binutils file man-db
deb=$(deb_file)

echo "--- lintian"
check "lintian: no error, no warning" lintian --fail-on error,warning --display-info "$deb"

unpack_deb
check "the package's version is the project version" \
    test "$(dpkg-deb -f "$deb" Version)" = "$TIPPOMAT_VERSION"
# The program and its key guard.
for program in "$UNPACKED/usr/bin/tippomat" "$UNPACKED/usr/libexec/tippomat/tippomat-keyguard"; do
    echo "--- ${program#"$UNPACKED"}"
    check "stripped" bash -c "file '$program' | grep -q ', stripped'"
    check "a position-independent executable" \
        bash -c "readelf -h '$program' | grep -q 'DYN (Position-Independent Executable'"
    check "relocations read-only after start (RELRO)" bash -c "readelf -lW '$program' | grep -q GNU_RELRO"
    check "symbols bound at start (BIND_NOW)" bash -c "readelf -dW '$program' | grep -q BIND_NOW"
    check "stack protector" bash -c "readelf -sW --dyn-syms '$program' | grep -q __stack_chk_fail"
done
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
check "DEP-5 copyright, MIT (Expat)" \
    grep -q '^License: Expat' "$UNPACKED/usr/share/doc/tippomat/copyright"

echo "--- the manual page as man shows it"
manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$UNPACKED/usr/share/man/man1/tippomat.1.gz" 2>"$BUILD/man-warnings.txt")
echo "$manual" | head -n 12
check "the manual page renders without warnings" test ! -s "$BUILD/man-warnings.txt"
for heading in BEZEICHNUNG ÜBERSICHT BESCHREIBUNG BEDIENUNG EXIT-STATUS; do
    check "manual section $heading" bash -c "grep -q '^$heading' <<<\"\$0\"" "$manual"
done
check "manual page carries the version" bash -c "grep -qF 'Tippomat $TIPPOMAT_VERSION' <<<\"\$0\"" "$manual"
finish

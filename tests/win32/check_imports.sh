#!/usr/bin/env bash
# The Windows build ships exes that need only system DLLs (statically
# linked), packed in a release zip.
#   check_imports.sh BUILD_DIR EXE...
set -euo pipefail
build=$1
shift
for exe in "$@"; do
    imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort)
    echo "$(basename "$exe") imports: ${imports//$'\n'/ }"
    for dll in $imports; do
        case "$dll" in
            KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | WINMM.DLL | MSVCRT.DLL | ADVAPI32.DLL) ;;
            # COM and Active Accessibility, for screen readers: part of every Windows.
            OLE32.DLL | OLEAUT32.DLL | OLEACC.DLL) ;;
            *) echo "FAIL: $(basename "$exe") needs $dll beside it"; exit 1 ;;
        esac
    done
done
zips=("$build"/Tippomat-*-win64.zip)
[ -s "${zips[0]}" ] || { echo "FAIL: no release zip in $build"; exit 1; }
echo "release: ${zips[*]}"

#!/usr/bin/env bash
# The portable zip as a Windows user unpacks it: the exe and its key guard,
# the licence and the German read-me, both texts with Windows line ends, the read-me naming this
# version and the installer beside it.
#   tests/packaging/zip_contents.sh build/windows
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
need_packages unzip
zip=$BUILD/Tippomat-$TIPPOMAT_VERSION_TEXT-win64.zip
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"

check "exactly tippomat.exe, tippomat-keyguard.exe, LICENSE.txt and LIESMICH.txt" \
    test "$(cd "$unpacked" && printf '%s ' *)" = "LICENSE.txt LIESMICH.txt tippomat-keyguard.exe tippomat.exe "
check "tippomat.exe is the build's" cmp -s "$unpacked/tippomat.exe" "$BUILD/tippomat.exe"
check "tippomat-keyguard.exe is the build's" cmp -s "$unpacked/tippomat-keyguard.exe" "$BUILD/tippomat-keyguard.exe"
check "LICENSE.txt is the MIT licence of the project" \
    bash -c "tr -d '\r' <'$unpacked/LICENSE.txt' | cmp -s - '$ROOT/LICENSE'"
for text in LICENSE.txt LIESMICH.txt; do
    check "$text has Windows line ends" bash -c "! tr -d '\r' <'$unpacked/$text' | cmp -s - '$unpacked/$text' &&
        test \"\$(grep -c \$'\r\$' '$unpacked/$text')\" -eq \"\$(wc -l <'$unpacked/$text')\""
done
check "LIESMICH.txt is UTF-8 with a byte order mark (for every Notepad)" \
    test "$(head -c 3 "$unpacked/LIESMICH.txt" | od -An -tx1 | tr -d ' ')" = efbbbf
check "LIESMICH.txt names this version and its installer" bash -c \
    "grep -q '^.*Tippomat $TIPPOMAT_VERSION_TEXT\$' <(head -n 1 '$unpacked/LIESMICH.txt' | tr -d '\r') &&
     grep -q 'Tippomat-$TIPPOMAT_VERSION_TEXT-win64.msi' '$unpacked/LIESMICH.txt'"
finish

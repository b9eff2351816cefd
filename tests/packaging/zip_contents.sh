#!/usr/bin/env bash
# The portable zip as a Windows user unpacks it: the exe and its key
# guard, stripped, the licence, the notices of the libraries linked into the exe, and the German
# read-me; the texts with Windows line ends, the read-me naming this version
# and the installer beside it. The notices cover every library the link
# took code from, as its map lists them.
#   tests/packaging/zip_contents.sh build/windows
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages unzip binutils-mingw-w64-x86-64
zip=$BUILD/Tippomat-$TIPPOMAT_VERSION-win64.zip
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"

check "exactly tippomat.exe, tippomat-keyguard.exe, LICENSE.txt, LIESMICH.txt and LIZENZEN-DRITTER.txt" \
    test "$(cd "$unpacked" && printf '%s ' *)" = "LICENSE.txt LIESMICH.txt LIZENZEN-DRITTER.txt tippomat-keyguard.exe tippomat.exe "
check "tippomat.exe is the build's" cmp -s "$unpacked/tippomat.exe" "$BUILD/tippomat.exe"
check "tippomat-keyguard.exe is the build's" cmp -s "$unpacked/tippomat-keyguard.exe" "$BUILD/tippomat-keyguard.exe"
for program in tippomat.exe tippomat-keyguard.exe; do
    sections=$(x86_64-w64-mingw32-objdump -h "$unpacked/$program" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
    echo "$program sections: ${sections//$'\n'/ }"
    check "$program is stripped: no debug sections" bash -c "! grep -q '^\.debug' <<<'$sections'"
    check "$program keeps its code, resources and relocations" \
        bash -c "grep -qx .text <<<'$sections' && grep -qx .rsrc <<<'$sections' && grep -qx .reloc <<<'$sections'"
done
check "LICENSE.txt is the MIT licence of the project" \
    bash -c "tr -d '\r' <'$unpacked/LICENSE.txt' | cmp -s - '$ROOT/LICENSE'"
check "LIZENZEN-DRITTER.txt is the committed notices file" \
    bash -c "tr -d '\r' <'$unpacked/LIZENZEN-DRITTER.txt' | cmp -s - '$ROOT/packaging/windows/LIZENZEN-DRITTER.txt'"
for text in LICENSE.txt LIESMICH.txt LIZENZEN-DRITTER.txt; do
    check "$text has Windows line ends" bash -c "! tr -d '\r' <'$unpacked/$text' | cmp -s - '$unpacked/$text' &&
        test \"\$(grep -c \$'\r\$' '$unpacked/$text')\" -eq \"\$(wc -l <'$unpacked/$text')\""
done
for text in LIESMICH.txt LIZENZEN-DRITTER.txt; do
    check "$text is UTF-8 with a byte order mark (for every Notepad)" \
        test "$(head -c 3 "$unpacked/$text" | od -An -tx1 | tr -d ' ')" = efbbbf
done
check "LIESMICH.txt names this version and its installer" bash -c \
    "grep -q '^.*Tippomat $TIPPOMAT_VERSION\$' <(head -n 1 '$unpacked/LIESMICH.txt' | tr -d '\r') &&
     grep -q 'Tippomat-$TIPPOMAT_VERSION-win64.msi' '$unpacked/LIESMICH.txt'"

# What went into the two exes: the objects the linker loaded and the archive
# members it took, from their maps. Each one's notice, by the heading of its
# section in LIZENZEN-DRITTER.txt; import stubs of Windows' own DLLs and
# Tippomat's own code need none.
maps=("$BUILD/tippomat.map" "$BUILD/tippomat-keyguard.map")
notices=$unpacked/LIZENZEN-DRITTER.txt
mingw="MinGW-w64 runtime" winpthreads="winpthreads" gdtoa="gdtoa" pformat="mingw_pformat"
gcc="libstdc++ and libgcc" fast_float="fast_float"
notices_of() {
    local part=$1
    case $part in
        libtippomat_*.a\(* | *.obj | *.res) ;;
        # Import stubs: lib<dll>s00042.o, lib<dll>h.o, lib<dll>t.o.
        lib*.a\(lib*s[0-9][0-9][0-9][0-9][0-9].o\) | lib*.a\(lib*[ht].o\)) ;;
        libstdc++.a\(floating_from_chars.o\)) echo "$gcc"; echo "$fast_float" ;;
        libstdc++.a\(* | libgcc.a\(* | libgcc_eh.a\(* | crtbegin.o | crtend.o) echo "$gcc" ;;
        libpthread.a\(* | libwinpthread.a\(*) echo "$winpthreads" ;;
        libmingwex.a\(*-gdtoa.o\) | libmingwex.a\(*-[dg]misc.o\) | libmingwex.a\(*-misc.o\) | \
            libmingwex.a\(*-strtod*.o\) | libmingwex.a\(*-g_*fmt.o\) | libmingwex.a\(*-qnan.o\))
            echo "$mingw"; echo "$gdtoa" ;;
        libmingwex.a\(*-mingw_pformat*.o\) | libmingwex.a\(*-mingw_*printf*.o\))
            echo "$mingw"; echo "$pformat"; echo "$gdtoa" ;;
        crt2*.o | libmingw32.a\(* | libmingwex.a\(* | libmsvcrt.a\(* | libmoldname.a\(* | libuuid.a\(*)
            echo "$mingw" ;;
        *) echo "UNKNOWN" ;;
    esac
}
for map in "${maps[@]}"; do
    check "the link map $(basename "$map") is there" test -s "$map"
done
parts=$( {
    awk '/^Archive member included/ { f = 1; next } /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ { f = 0 }
         f && /^[^ ]/ { print $1 }' "${maps[@]}"
    sed -n 's/^LOAD \(.*\.o\)$/\1/p' "${maps[@]}"
} | sed 's|.*/||' | sort -u)
echo "linked: $(grep -c . <<<"$parts") objects and archive members"
declare -A needed=()
while read -r part; do
    while read -r notice; do
        [ -z "$notice" ] || needed[$notice]+="$part "
    done < <(notices_of "$part")
done <<<"$parts"
check "every object linked in is known" test -z "${needed[UNKNOWN]:-}"
[ -z "${needed[UNKNOWN]:-}" ] || echo "  no notice known for: ${needed[UNKNOWN]}"
unset 'needed[UNKNOWN]'
# has_notice TITLE: a section "N. TITLE" or "N. TITLE (...)".
has_notice() {
    awk -v title="$1" '{ sub(/\r$/, "") }
        /^[0-9]+\. / { heading = $0; sub(/^[0-9]+\. /, "", heading)
                       if (heading == title || index(heading, title " (") == 1) found = 1 }
        END { exit !found }' "$notices"
}
for notice in "${!needed[@]}"; do
    echo "  $notice: $(wc -w <<<"${needed[$notice]}") parts"
    check "LIZENZEN-DRITTER.txt carries the notice of $notice" has_notice "$notice"
done
check "it names the notices of winpthreads and the GCC runtime" \
    test -n "${needed[$winpthreads]:-}" -a -n "${needed[$gcc]:-}"
finish

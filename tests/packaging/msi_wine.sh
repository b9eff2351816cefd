#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine on a private Xvfb with
# a fresh prefix: its summary says German; msiexec /i installs the exe with
# its key guard, the licence, the read-me and the notices of the libraries in the exe, and a
# Start Menu shortcut, and registers the program in Apps & Features (name,
# version, publisher, icon, contact and links to the installed read-me);
# the shortcut starts Tippomat (a screenshot shows its window); an MSI of a
# higher version replaces the installed one, so does a rebuild of the same
# version, and an older one is refused; msiexec /x removes everything the
# installer put there.
#   tests/packaging/msi_wine.sh build/windows
# Screenshots go to build/windows/screenshots/.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages wine wine64 wixl msitools xvfb xdotool x11-utils imagemagick binutils
msi=$BUILD/Tippomat-$TIPPOMAT_VERSION-win64.msi
[ -s "$msi" ] || { echo "no installer $msi: build the windows preset first"; exit 1; }

echo "--- the installer's summary and properties"
summary=$(msiinfo suminfo "$msi")
echo "$summary"
check "the summary names Tippomat $TIPPOMAT_VERSION" grep -qx "Subject: Tippomat $TIPPOMAT_VERSION" <<<"$summary"
check "the summary's language is German (1031)" grep -qx 'Template: x64;1031' <<<"$summary"
properties=$(msiinfo export "$msi" Property | tr -d '\r')
check "the product's language is German (1031)" grep -qx $'ProductLanguage\t1031' <<<"$properties"
check "the product version is $TIPPOMAT_VERSION" grep -qx $'ProductVersion\t'"$TIPPOMAT_VERSION" <<<"$properties"
shots=$BUILD/screenshots
mkdir -p "$shots"

# The same installer one patch version higher, for the upgrade. Its files
# are the release's; only the version differs.
work=$(mktemp -d)
IFS=. read -r major minor patch <<<"$TIPPOMAT_VERSION"
newer_version=$major.$minor.$((${patch:-0} + 1))
cp -r "$BUILD/release-files/." "$work/"
# Each build has a product code of its own: a rebuild of the newer version too.
for name in newer rebuilt; do
    (cd "$work" && wixl -a x64 -D Version="$newer_version" \
        -o "$work/$name.msi" tippomat.wxs)
done

source "$ROOT/tests/support/xvfb.sh"
source "$ROOT/tests/support/wine_prefix.sh"
cleanup() {
    stop_wine_prefix
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
XVFB_DISPLAYS=$(seq 81 89)
start_xvfb
# No Mono or Gecko dialogs; no copies of the Start Menu in the Linux desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPREFIX
prepare_wine_prefix
prefix=$WINEPREFIX
echo "--- a fresh Wine prefix in $prefix"

program_dir="$prefix/drive_c/Program Files/Tippomat"
# Windows puts a per-machine install's shortcut into the common Start Menu;
# Wine's installer puts it into the user's. Either is the Start Menu.
start_menus=("$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
             "$prefix/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
shortcut_file() {
    local menu
    for menu in "${start_menus[@]}"; do
        [ -e "$menu/Tippomat.lnk" ] && { echo "$menu/Tippomat.lnk"; return 0; }
    done
    return 1
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The Apps & Features entries of Tippomat: "KEY|NAME|VERSION|PUBLISHER" lines.
arp_entries() {
    wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { if (name == "Tippomat") print key "|" name "|" version "|" publisher
                   key = $0; name = version = publisher = ""; next }
        $1 == "DisplayName"    { name = substr($0, index($0, $3)) }
        $1 == "DisplayVersion" { version = $3 }
        $1 == "Publisher"      { publisher = substr($0, index($0, $3)) }
        END { if (name == "Tippomat") print key "|" name "|" version "|" publisher }'
}
# The icon that Apps & Features shows: the installer's ProductIcon.
product_icon() {
    wine reg query 'HKCR\Installer\Products' /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { if (name == "Tippomat") print icon; name = icon = ""; next }
        $1 == "ProductName" { name = substr($0, index($0, $3)) }
        $1 == "ProductIcon" { icon = substr($0, index($0, $3)) }
        END { if (name == "Tippomat") print icon }'
}
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }

echo "--- msiexec /i $(basename "$msi") /qn"
check "msiexec /i succeeds" wine msiexec /i "$(wine winepath -w "$msi" 2>/dev/null | tr -d '\r')" /qn
check "tippomat.exe in Program Files\\Tippomat" cmp -s "$program_dir/tippomat.exe" "$BUILD/tippomat.exe"
check "tippomat-keyguard.exe beside it" cmp -s "$program_dir/tippomat-keyguard.exe" "$BUILD/tippomat-keyguard.exe"
check "LICENSE.txt and LIESMICH.txt beside it" test -s "$program_dir/LICENSE.txt" -a -s "$program_dir/LIESMICH.txt"
check "LIZENZEN-DRITTER.txt beside it, the release's" \
    cmp -s "$program_dir/LIZENZEN-DRITTER.txt" "$BUILD/release-files/LIZENZEN-DRITTER.txt"
shortcut=$(shortcut_file || true)
check "Start Menu shortcut" test -n "$shortcut"
echo "shortcut: ${shortcut#"$prefix/"}"
check "the shortcut points at the installed exe, with the icon" bash -c \
    "strings -a '$shortcut' | grep -qF 'C:\\Program Files\\Tippomat\\tippomat.exe' &&
     strings -a -el '$shortcut' | grep -q 'tippomat.ico'"
entries=$(arp_entries)
echo "Apps & Features: $entries"
IFS='|' read -r key name version publisher <<<"$entries"
icon=$(product_icon)
check "one Apps & Features entry" test "$(grep -c . <<<"$entries")" -eq 1
check "its version is $TIPPOMAT_VERSION" test "$version" = "$TIPPOMAT_VERSION"
check "its publisher" test "$publisher" = "The Tippomat developers"
check "its icon is the program's" cmp -s "$(unix_path "$icon")" "$BUILD/release-files/tippomat.ico"
# Its contact and links: the project has no web site, so they lead to the
# installed read-me.
arp_value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name && NF >= 3 { print substr($0, index($0, $3)) }'
}
check "its contact" test "$(arp_value Contact)" = "The Tippomat developers (siehe LIESMICH.txt)"
for link in HelpLink URLInfoAbout Readme; do
    value=$(arp_value "$link")
    echo "$link: $value"
    check "its $link is the installed read-me" \
        test "$value" = 'C:\Program Files\Tippomat\LIESMICH.txt' -a -s "$(unix_path "$value")"
done
first_key=$key

echo "--- the shortcut starts Tippomat"
wine start /unix "$shortcut" >/dev/null 2>&1 &
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tippomat$' 2>/dev/null | head -n 1 || true)
check "the window appears" test -n "$wid"
sleep 1
import -window root "$shots/msi-shortcut-started.png"
echo "screenshot: $shots/msi-shortcut-started.png"
pid=$(xdotool getwindowpid "$wid" 2>/dev/null || true)
check "the window belongs to the installed exe" \
    grep -qa 'Program Files.Tippomat.tippomat.exe' "/proc/${pid:-0}/cmdline"
wine taskkill /im tippomat.exe >/dev/null 2>&1 || true
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Tippomat$' >/dev/null 2>&1 || break; sleep 0.1; done

echo "--- msiexec /i of version $newer_version: replaces the installed one"
check "msiexec /i (newer) succeeds" wine msiexec /i "$(wine winepath -w "$work/newer.msi" 2>/dev/null | tr -d '\r')" /qn
entries=$(arp_entries)
echo "Apps & Features: $entries"
IFS='|' read -r key name version publisher <<<"$entries"
check "still one Apps & Features entry" test "$(grep -c . <<<"$entries")" -eq 1
check "now at version $newer_version" test "$version" = "$newer_version"
check "the older product is gone" test "$key" != "$first_key"
check "tippomat.exe still installed" test -s "$program_dir/tippomat.exe"
check "the shortcut still there" shortcut_file
newer_key=$key

echo "--- a rebuild of version $newer_version replaces it too"
check "msiexec /i (rebuilt) succeeds" wine msiexec /i "$(wine winepath -w "$work/rebuilt.msi" 2>/dev/null | tr -d '\r')" /qn
entries=$(arp_entries)
echo "Apps & Features: $entries"
IFS='|' read -r key name version publisher <<<"$entries"
check "one Apps & Features entry, the rebuild's" \
    test "$(grep -c . <<<"$entries")" -eq 1 -a "$key" != "$newer_key" -a "$version" = "$newer_version"

echo "--- the older version is refused over the newer one"
check "msiexec /i (older) fails" bash -c "! wine msiexec /i '$(wine winepath -w "$msi" 2>/dev/null | tr -d '\r')' /qn"
entries=$(arp_entries)
check "the newer version stays, alone" test "$(grep -c . <<<"$entries")" -eq 1 -a "$entries" = "$key|$name|$version|$publisher"
check "tippomat.exe still installed" test -s "$program_dir/tippomat.exe"

echo "--- msiexec /x: removes everything"
check "msiexec /x succeeds" wine msiexec /x "$(wine winepath -w "$work/rebuilt.msi" 2>/dev/null | tr -d '\r')" /qn
check "Program Files\\Tippomat removed" test ! -e "$program_dir"
check "the shortcut removed" test -z "$(shortcut_file)"
check "no Apps & Features entry" test -z "$(arp_entries)"
check "no registry key of its own left" bash -c "! wine reg query 'HKLM\\Software\\Tippomat' >/dev/null 2>&1"
check "the cached icon removed" test ! -e "$(unix_path "$icon")"
finish

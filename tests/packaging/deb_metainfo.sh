#!/usr/bin/env bash
# The AppStream metadata in the .deb, as a software centre reads it: valid to
# the pedantic level, and naming this version, the desktop entry and the icon.
# The network checks are left out (--no-net): the build machines have no
# network, and the home page's URLs are only checked for reachability there.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages appstream imagemagick
unpack_deb
metainfo=$UNPACKED/usr/share/metainfo/org.tippomat.tippomat.metainfo.xml

check "appstreamcli validate --pedantic" appstreamcli validate --pedantic --no-net --explain "$metainfo"
check "appstreamcli validate-tree --pedantic (metainfo, desktop entry, icons together)" \
    appstreamcli validate-tree --pedantic --no-net "$UNPACKED"
check "release $TIPPOMAT_VERSION listed" grep -q "<release version=\"$TIPPOMAT_VERSION\"" "$metainfo"
check "launchable is the packaged desktop entry" bash -c \
    "grep -q '<launchable type=\"desktop-id\">org.tippomat.tippomat.desktop</launchable>' '$metainfo' && \
     test -s '$UNPACKED/usr/share/applications/org.tippomat.tippomat.desktop'"
for lang in en de; do
    if [ "$lang" = en ]; then attr=; else attr=" xml:lang=\"$lang\""; fi
    for element in name summary p; do
        check "$element in $lang" grep -q "<$element$attr>" "$metainfo"
    done
done
check "screenshot size is the committed screenshot's" \
    bash -c "grep -q \"width=\\\"\$(identify -format %w '$ROOT/packaging/linux/screenshot.png')\\\"\" '$metainfo'"

finish

#!/usr/bin/env bash
# The Debian source package, without building it (source_build.sh builds it
# in a chroot): made from the working tree by script/package, lintian-clean;
# debian/ saying what the CPack .deb says (version, description, maintainer,
# home page, copyright); the watch file finding the release tarball where it
# is published.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
require_packages lintian dpkg-dev devscripts git xz-utils python3
deb=$(deb_file)

echo "--- script/package --worktree source"
"$ROOT/script/package" --worktree source
source_dir=$ROOT/build/source
dsc=$(ls "$source_dir"/tippomat_*.dsc)
check "lintian on the .dsc: no error, no warning" lintian --fail-on error,warning --display-info --pedantic "$dsc"
check "the release tarball has no debian/ (it comes in the source package's own)" \
    bash -c "! tar -tf '$source_dir/tippomat-$TIPPOMAT_VERSION.tar.xz' | grep -q '^tippomat-$TIPPOMAT_VERSION/debian/'"

echo "--- debian/ beside the CPack .deb"
control=$ROOT/debian/control
check "debian/changelog is at the project's version" \
    test "$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version | sed 's/-[^-]*$//')" = "$TIPPOMAT_VERSION"
check "debian/copyright is packaging/linux/copyright" cmp "$ROOT/debian/copyright" "$ROOT/packaging/linux/copyright"
# control_field NAME: a field of debian/control, folded lines joined as dpkg
# shows them (the binary package's where both have it).
control_field() {
    awk -v field="$1" '
        /^[^ ]/ { on = (index($0, field ": ") == 1) }
        on { sub("^" field ": ", ""); print }' "$control"
}
description=$(awk '/^Description: /{on=1} on' "$control" | sed 's/^Description: //')
check "the same description" test "$description" = "$(dpkg-deb -f "$deb" Description)"
for field in Maintainer Homepage Section Priority Recommends; do
    check "the same $field" test "$(control_field "$field")" = "$(dpkg-deb -f "$deb" "$field")"
done

echo "--- the watch file, against the tarball on a stand-in for the home page"
site=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$site"' EXIT
mkdir -p "$site/releases" "$site/pkg/debian"
cp "$source_dir/tippomat-$TIPPOMAT_VERSION.tar.xz" "$site/releases/"
python3 -m http.server --bind 127.0.0.1 --directory "$site" 0 >"$site/server.log" 2>&1 &
server=$!
wait_for 10 grep -q 'Serving HTTP' "$site/server.log"
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$site/server.log" | head -n 1)
homepage=$(dpkg-deb -f "$deb" Homepage)
sed "s|${homepage}|http://127.0.0.1:$port/|" "$ROOT/debian/watch" >"$site/pkg/debian/watch"
cp "$ROOT/debian/changelog" "$site/pkg/debian/"
report=$(cd "$site/pkg" && { uscan --report --dehs 2>&1 || true; })
echo "$report" | grep -E 'upstream-version|upstream-url|warnings|errors' || echo "$report"
check "uscan finds version $TIPPOMAT_VERSION in the published tarball's name" \
    grep -q "<upstream-version>$TIPPOMAT_VERSION</upstream-version>" <<<"$report"
finish

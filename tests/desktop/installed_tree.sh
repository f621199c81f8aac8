#!/bin/sh
# Installs the build into a scratch prefix and checks that a desktop finds the game: entry, program, icon, metainfo.
# Usage: installed_tree.sh CMAKE BUILD_DIR APP_ID APPSTREAMCLI
set -eu
cmake=$1 build=$2 id=$3 appstreamcli=$4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$cmake" --install "$build" --prefix "$root/usr" >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }

entry=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
[ -f "$entry" ] || fail "no desktop entry at ${entry#"$root"}"
[ -f "$metainfo" ] || fail "no metainfo at ${metainfo#"$root"}"
[ $failed -eq 0 ] || exit 1

# The entry's command and icon must name what was installed beside it.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
program=$root/usr/bin/$exec_name
{ [ -n "$exec_name" ] && [ -f "$program" ] && [ -x "$program" ]; } || fail "Exec=$exec_name is not an installed program in bin/"
icon=$root/usr/share/icons/hicolor/32x32/apps/$icon_name.png
if [ -f "$icon" ]; then
    # A PNG's IHDR holds its width and height as big-endian words at bytes 16 to 23.
    size=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$size" = 32x32 ] || fail "the icon in the 32x32 folder is $size"
else
    fail "Icon=$icon_name has no PNG in share/icons/hicolor/32x32/apps"
fi

# The metainfo names the entry it belongs to; validate-tree fails when that entry is not installed.
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $id.desktop"
sh "$(dirname "$0")/appstream_valid.sh" "$appstreamcli" validate-tree "$root" \
    || fail "appstreamcli validate-tree rejects the installed tree"

[ $failed -eq 0 ] && echo "installed tree complete: bin/$exec_name, $id.desktop, $id.metainfo.xml, $icon_name.png (32x32)"
exit $failed

#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the layout a desktop expects: the
# executable, the menu entry, the AppStream metainfo and the icon at every hicolor size.
#   bash tools/check-install.sh [build-dir]
set -euo pipefail
build=${1:-build}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/pimblet-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "install layout: $*" >&2
  failures=$((failures + 1))
}

id=com.pimblet.app
bin="$prefix/bin/pimblet"
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"

[ -x "$bin" ] || fail "no executable at bin/pimblet"
[ -f "$desktop" ] || fail "no menu entry at share/applications/$id.desktop"
[ -f "$metainfo" ] || fail "no metainfo at share/metainfo/$id.metainfo.xml"

if [ -f "$desktop" ]; then
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$prefix/bin/$exec_name" ] || fail "the menu entry runs \"$exec_name\", which is not installed in bin/"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ "$icon" = "$id" ] || fail "the menu entry names icon \"$icon\", not $id"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the menu entry"
  else
    echo "install layout: desktop-file-validate not installed; menu entry not validated"
  fi
fi

if [ -f "$metainfo" ]; then
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  grep -q '@[A-Z_]*@' "$metainfo" && fail "the metainfo still holds a placeholder"
  version=$(sed -n 's/.*kReleaseVersion = "\([^"]*\)".*/\1/p' "$(dirname "$0")/../core/app/identity.h")
  grep -q "<release version=\"$version\"" "$metainfo" ||
    fail "the metainfo does not list release $version"
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
      fail "appstreamcli refuses the metainfo: $(appstreamcli validate --no-net "$metainfo" 2>&1 | tr '\n' ' ')"
  else
    echo "install layout: appstreamcli not installed; metainfo not validated"
  fi
fi

# Each PNG must really be the size its folder names (width and height from the IHDR chunk).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
  elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
    fail "the ${size}x${size} icon is $(png_size "$png")"
  fi
done
svg="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
[ -f "$svg" ] && grep -q '<svg' "$svg" || fail "no scalable icon"

if ((failures)); then exit 1; fi
echo "install layout: ok ($(find "$prefix" -type f | wc -l) files under the prefix)"

#!/usr/bin/env bash
# Builds the Debian package and checks that it installs with apt on a clean Debian 12 root
# and that the installed program starts: its window maps under Xvfb; its log is shown.
# Needs root, network (debootstrap, apt) and some minutes, so it is run by hand:
#   bash tools/check-deb.sh [clean-root]
# The clean root (made with debootstrap when missing, default /var/tmp/pimblet-bookworm)
# is never changed: every run works in an overlay on top of it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-/var/tmp/pimblet-bookworm}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

bash tools/build.sh
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/pimblet_*.deb | head -n1)
echo "== package $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm into $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
fi

work=$(mktemp -d /var/tmp/pimblet-deb-check.XXXXXX)
mkdir -p "$work/upper" "$work/work" "$work/merged"
mounts=()
cleanup() {
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/work" "$work/merged"
mounts+=("$work/merged")
for fs in proc sys dev; do
  mount --rbind "/$fs" "$work/merged/$fs"
  mounts+=("$work/merged/$fs")
done
# Downloaded packages are kept between runs; the root itself is not.
cache=${APT_CACHE:-/var/tmp/pimblet-apt-cache}
mkdir -p "$cache/partial"
mount --bind "$cache" "$work/merged/var/cache/apt/archives"
mounts+=("$work/merged/var/cache/apt/archives")
cp /etc/resolv.conf "$work/merged/etc/resolv.conf"
cp "$deb" "$work/merged/tmp/"
in_root() { chroot "$work/merged" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== apt-get install ./$(basename "$deb") in the clean root"
in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y -qq ./$(basename "$deb")" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
grep -E '^(Setting up|Unpacking) pimblet' "$work/apt.log"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' pimblet
for f in /usr/bin/pimblet /usr/share/applications/com.pimblet.app.desktop \
  /usr/share/metainfo/com.pimblet.app.metainfo.xml \
  /usr/share/icons/hicolor/256x256/apps/com.pimblet.app.png; do
  [ -e "$work/merged$f" ] || { echo "missing $f" >&2; exit 1; }
done

echo "== start the installed program under Xvfb (X server and tools installed for the check only)"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils >/dev/null 2>&1
cat >"$work/merged/tmp/start.sh" <<'EOF'
set -u
export HOME=/tmp/user XDG_DATA_HOME=/tmp/user/data XDG_CONFIG_HOME=/tmp/user/config
mkdir -p "$HOME"
pimblet 2>/tmp/stderr.txt &
pid=$!
mapped=no
for _ in $(seq 1 60); do
  if xwininfo -name Pimblet 2>/dev/null | grep -q 'Map State: IsViewable'; then mapped=yes; break; fi
  sleep 1
done
xwininfo -name Pimblet 2>/dev/null | grep -E 'Width|Height|Map State' | sed 's/^ */  /'
sleep 3
kill -0 "$pid" 2>/dev/null && running=yes || running=no
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
echo "window mapped: $mapped; still running after start: $running"
[ -f /tmp/user/data/com.pimblet.app/logs/Pimblet.log ] && { echo "log:"; sed 's/^/  /' /tmp/user/data/com.pimblet.app/logs/Pimblet.log; }
[ -s /tmp/stderr.txt ] && { echo "stderr:"; sed 's/^/  /' /tmp/stderr.txt | head -20; }
[ -f /tmp/user/config/com.pimblet.app/companion.db ] && echo "database created"
[ "$mapped" = yes ] && [ "$running" = yes ]
EOF
# In a network namespace of its own: X sockets in the abstract namespace cannot meet the
# host's displays, and the program starts as it would offline.
unshare --net chroot "$work/merged" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  xvfb-run -a -s "-screen 0 1920x1080x24" sh /tmp/start.sh
echo "== the package installs and starts on a clean Debian 12 root"

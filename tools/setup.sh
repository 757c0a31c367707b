#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Pimblet.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsqlite3-dev
  libspdlog-dev libfmt-dev nlohmann-json3-dev libgtest-dev libxss-dev
  libsecret-1-dev gnome-keyring libarchive-dev libxml2-dev
  libayatana-appindicator3-1
  xvfb xauth dbus dbus-daemon dbus-x11 webkit2gtk-driver xdotool x11-utils x11-xserver-utils openbox xcompmgr zip
  imagemagick clang-format clang-tidy trayer xserver-xorg-core xserver-xorg-video-dummy
  desktop-file-utils appstream mutter xwayland python3-gi wmctrl
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  at-spi2-core gir1.2-atspi-2.0
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if ! command -v node >/dev/null; then
  echo "Node.js 20.19 or newer is needed (the machine image provides it)" >&2
  exit 1
fi
# npm ci only when the lock file changed since the last install.
if ! cmp -s package-lock.json node_modules/.package-lock.json 2>/dev/null && \
   ! cmp -s package-lock.json node_modules/.pimblet-lock 2>/dev/null; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.pimblet-lock
fi

#!/bin/sh
# Runs a command on its own session bus with an unlocked GNOME Keyring answering as the
# Secret Service. HOME and the data folders point into a throwaway folder, so no real
# keyring of the user is touched.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  # A password creates the login keyring, the default collection, already unlocked.
  printf %s throwaway-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  i=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true"; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || { echo "gnome-keyring-daemon did not come up" >&2; exit 1; }
    sleep 0.05
  done
  "$@"
' sh "$@"

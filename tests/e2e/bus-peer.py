"""A peer on a private D-Bus for the end-to-end tests: plays logind, or a stranger
imitating it. Connects to the bus at argv[1]; with --own NAME it takes that name first.
Prints "ready" once connected, then acts on one command per line of stdin:
  broadcast true|false   emits PrepareForSleep(b) to everyone subscribed
  unicast true|false     sends PrepareForSleep(b) straight to every other peer
"""

import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/login1"
INTERFACE = "org.freedesktop.login1.Manager"


def main():
    address = sys.argv[1]
    own = sys.argv[sys.argv.index("--own") + 1] if "--own" in sys.argv else None
    flags = (
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    )
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def call_bus(method, args, reply):
        return bus.call_sync(
            "org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus",
            method,
            args,
            GLib.VariantType.new(reply),
            Gio.DBusCallFlags.NONE,
            -1,
            None,
        ).unpack()

    if own is not None:
        (result,) = call_bus("RequestName", GLib.Variant("(su)", (own, 4)), "(u)")
        if result != 1:
            sys.exit(f"could not own {own}: {result}")
    print("ready", flush=True)

    for line in sys.stdin:
        words = line.split()
        if len(words) != 2:
            continue
        how, value = words[0], words[1] == "true"
        body = GLib.Variant("(b)", (value,))
        if how == "broadcast":
            bus.emit_signal(None, PATH, INTERFACE, "PrepareForSleep", body)
        elif how == "unicast":
            (names,) = call_bus("ListNames", None, "(as)")
            for name in names:
                if name.startswith(":") and name != bus.get_unique_name():
                    bus.emit_signal(name, PATH, INTERFACE, "PrepareForSleep", body)
        bus.flush_sync(None)
        print("sent", flush=True)


main()

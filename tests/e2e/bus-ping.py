"""Asks the running application for its actions over the session bus every 25 ms and
prints, one per line, the CLOCK_MONOTONIC time in milliseconds at which each answer came.
GApplication answers org.gtk.Actions on its main loop, so a gap between two lines is a
time the main loop did not run. Usage: bus-ping.py BUS_NAME OBJECT_PATH
"""

import sys
import time

from gi.repository import Gio, GLib

INTERVAL = 0.025


def main():
    name, path = sys.argv[1], sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    next_call = time.monotonic()
    while True:
        try:
            bus.call_sync(
                name,
                path,
                "org.gtk.Actions",
                "List",
                None,
                GLib.VariantType.new("(as)"),
                Gio.DBusCallFlags.NO_AUTO_START,
                30_000,
                None,
            )
            print(f"{time.monotonic_ns() / 1e6:.1f}", flush=True)
        except GLib.Error as error:
            print(f"error {error.message}", flush=True)
        next_call += INTERVAL
        time.sleep(max(0.0, next_call - time.monotonic()))
        next_call = max(next_call, time.monotonic())


main()

"""A line-oriented bridge from the end-to-end tests to the running application's
automation object on the session bus. Reads one JSON request per line on stdin:
  {"id": 1, "method": "Command" | "Evaluate", "args": [...strings]}
and answers one JSON line per request on stdout:
  {"id": 1, "value": "<resultJson>"} or {"id": 1, "error": "<message>"}
Every Event signal is written as {"event": name, "payload": "<payloadJson>"}.
Usage: automation-bus.py BUS_NAME
"""

import json
import sys

from gi.repository import Gio, GLib

PATH = "/com/pimblet/app/Automation"
INTERFACE = "com.pimblet.app.Automation"


def write(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def main():
    name = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()

    def on_signal(_conn, _sender, _path, _iface, _signal, params):
        event, payload = params.unpack()
        write({"event": event, "payload": payload})

    bus.signal_subscribe(name, INTERFACE, "Event", PATH, None, Gio.DBusSignalFlags.NONE,
                         on_signal)

    def answer(request_id):
        def done(conn, result):
            try:
                (value,) = conn.call_finish(result).unpack()
                write({"id": request_id, "value": value})
            except GLib.Error as error:
                # GDBus puts the remote error's name in front; the tests want the text.
                remote = Gio.DBusError.get_remote_error(error)
                message = error.message
                prefix = f"GDBus.Error:{remote}: " if remote else ""
                if prefix and message.startswith(prefix):
                    message = message[len(prefix):]
                write({"id": request_id, "error": message, "name": remote})
        return done

    def on_line(channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        request = json.loads(line)
        bus.call(name, PATH, INTERFACE, request["method"],
                 GLib.Variant("(" + "s" * len(request["args"]) + ")", tuple(request["args"])),
                 GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 120_000, None,
                 answer(request["id"]))
        return True

    stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      on_line)
    loop.run()


main()

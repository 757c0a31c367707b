"""What a screen reader learns of the companion's speech bubble, through AT-SPI.

  atspi-bubble.py read    prints {"found", "name", "text", "showing"} for the first
                          notification of the application named "pimblet", as JSON
  atspi-bubble.py watch   prints "ready" once listening, then one JSON line
                          {"event", "role", "text"} per text insertion or name change
                          announced by a notification
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "pimblet"


def find_notification(node, depth=0):
    if node is None or depth > 6:
        return None
    if node.get_role() == Atspi.Role.NOTIFICATION:
        return node
    for i in range(node.get_child_count()):
        found = find_notification(node.get_child_at_index(i), depth + 1)
        if found is not None:
            return found
    return None


def read():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != APP:
            continue
        bubble = find_notification(app)
        if bubble is None:
            continue
        text = bubble.get_text_iface()
        states = bubble.get_state_set()
        print(
            json.dumps(
                {
                    "found": True,
                    "name": bubble.get_name(),
                    "text": text.get_text(0, -1) if text else None,
                    "showing": states.contains(Atspi.StateType.SHOWING),
                }
            )
        )
        return
    print(json.dumps({"found": False}))


def watch():
    def on_event(event):
        try:
            if event.source.get_role() != Atspi.Role.NOTIFICATION:
                return
        except Exception:  # the source may be gone already
            return
        text = event.any_data if isinstance(event.any_data, str) else None
        print(json.dumps({"event": event.type, "role": "notification", "text": text}), flush=True)

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:text-changed:insert")
    listener.register("object:property-change:accessible-name")
    print("ready", flush=True)
    Atspi.event_main()


if __name__ == "__main__":
    {"read": read, "watch": watch}[sys.argv[1]]()

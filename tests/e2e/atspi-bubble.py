"""What a screen reader learns of the companion's speech bubble, through AT-SPI.

  atspi-bubble.py read    prints {"found", "name", "text", "showing", "actions"} for the
                          first notification of the application named "pimblet", as
                          JSON ("actions": the localized names of its actions)
  atspi-bubble.py act L   takes the notification's action whose localized name is L;
                          prints {"done": true} or {"done": false}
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


def the_bubble():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != APP:
            continue
        bubble = find_notification(app)
        if bubble is not None:
            return bubble
    return None


def action_names(bubble):
    action = bubble.get_action_iface()
    if action is None:
        return []
    return [action.get_localized_name(i) for i in range(action.get_n_actions())]


def act(label):
    bubble = the_bubble()
    names = action_names(bubble) if bubble is not None else []
    if label not in names:
        print(json.dumps({"done": False, "actions": names}))
        return
    print(json.dumps({"done": bool(bubble.get_action_iface().do_action(names.index(label)))}))


def read():
    bubble = the_bubble()
    if bubble is not None:
        text = bubble.get_text_iface()
        states = bubble.get_state_set()
        print(
            json.dumps(
                {
                    "found": True,
                    "name": bubble.get_name(),
                    "text": text.get_text(0, -1) if text else None,
                    "showing": states.contains(Atspi.StateType.SHOWING),
                    "actions": action_names(bubble),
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
    if sys.argv[1] == "act":
        act(sys.argv[2])
    else:
        {"read": read, "watch": watch}[sys.argv[1]]()

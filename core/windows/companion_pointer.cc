#include "core/windows/companion_pointer.h"

#include <gtk/gtk.h>

#include "core/app/identity.h"
#include "core/shell/pointer_press.h"
#include "core/shell/web_shell.h"
#include "core/windows/character_canvas.h"

namespace pimblet::windows {

namespace {

struct PointerWatch {
  GtkWindow* window = nullptr;
  shell::PressTracker tracker;
  // A press that began on one of the bubble's buttons: it is the button's, not the
  // character's, and acts when let go over the same button.
  std::string held_action;
};

PointerWatch& watch() {
  static PointerWatch w;
  return w;
}

void send(const std::optional<shell::PointerEvent>& event) {
  if (event) shell::emit_event(event->name, event->payload, std::string(identity::kCompanionLabel));
}

bool in_companion(GdkWindow* window) {
  GtkWindow* companion = watch().window;
  GdkWindow* own = companion ? gtk_widget_get_window(GTK_WIDGET(companion)) : nullptr;
  return own && window && gdk_window_get_toplevel(window) == own;
}

// The bubble button under a point given in screen coordinates.
std::optional<std::string> action_under(double x_root, double y_root) {
  GtkWindow* companion = watch().window;
  GdkWindow* own = companion ? gtk_widget_get_window(GTK_WIDGET(companion)) : nullptr;
  if (own == nullptr) return std::nullopt;
  int left = 0, top = 0;
  gdk_window_get_origin(own, &left, &top);
  return bubble_action_at(companion, x_root - left, y_root - top);
}

void release_action(guint button, double x_root, double y_root) {
  PointerWatch& w = watch();
  if (button != 1) return;
  std::string id = std::move(w.held_action);
  w.held_action.clear();
  show_bubble_action_pressed(w.window, "");
  if (action_under(x_root, y_root) == id) {
    shell::emit_event("bubble:action", shell::Json{{"action", id}},
                      std::string(identity::kCompanionLabel));
  }
}

void observe(GdkEvent* event) {
  PointerWatch& w = watch();
  shell::PressTracker& tracker = w.tracker;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      if (!w.held_action.empty()) break;
      if (event->button.button == 1 && !tracker.held()) {
        if (auto id = action_under(event->button.x_root, event->button.y_root)) {
          w.held_action = *id;
          show_bubble_action_pressed(w.window, *id);
          break;
        }
      }
      send(tracker.press(event->button.button, event->button.x_root, event->button.y_root));
      break;
    case GDK_MOTION_NOTIFY:
      if (!w.held_action.empty()) {
        // Held down only while the pointer stays on it, as buttons look elsewhere.
        bool over = action_under(event->motion.x_root, event->motion.y_root) == w.held_action;
        show_bubble_action_pressed(w.window, over ? w.held_action : "");
        break;
      }
      send(tracker.motion(event->motion.x_root, event->motion.y_root));
      break;
    case GDK_BUTTON_RELEASE:
      if (!w.held_action.empty()) {
        release_action(event->button.button, event->button.x_root, event->button.y_root);
        break;
      }
      send(tracker.release(event->button.button, event->button.x_root, event->button.y_root));
      break;
    case GDK_GRAB_BROKEN:
      // A grab taken over inside the window (the page's own) still brings the release.
      if (!event->grab_broken.keyboard && !in_companion(event->grab_broken.grab_window)) {
        send(tracker.cancel());
        w.held_action.clear();
        show_bubble_action_pressed(w.window, "");
      }
      break;
    default:
      break;
  }
}

// Every event passes here before GTK hands it to a widget: whichever widget fills the
// window (and whatever it does with the event) the companion's are seen, and none is
// consumed.
void on_gdk_event(GdkEvent* event, gpointer) {
  if (in_companion(event->any.window)) observe(event);
  gtk_main_do_event(event);
}

}  // namespace

void attach_companion_pointer(GtkWindow* window) {
  watch().window = window;
  g_signal_connect(window, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer) { watch().window = nullptr; }), nullptr);
  // Presses start the X server's implicit grab on the window pressed, which then gets the
  // motion and the release wherever the pointer goes until the button is let go.
  gtk_widget_add_events(GTK_WIDGET(window),
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON_MOTION_MASK);
  gdk_event_handler_set(on_gdk_event, nullptr, nullptr);
  // A window hidden mid-press never sees the release.
  g_signal_connect(window, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     send(watch().tracker.cancel());
                     watch().held_action.clear();
                   }),
                   nullptr);
}

}  // namespace pimblet::windows

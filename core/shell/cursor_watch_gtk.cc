// The pointer watched for the companion page: read on a timer at the page's interval
// and sent as `cursor:moved` only when it changed, so the page wakes only for a moving
// pointer. A poll, not XInput2 raw motion: raw motion misses every move made in screen
// coordinates (XTest, as remote desktops and xdotool move the pointer, and warps), and a
// read every 120 ms costs the core well under 0.1 CPU s a minute.
#include "core/shell/cursor_watch_gtk.h"

#include "core/app/identity.h"
#include "core/shell/web_shell.h"

namespace pimblet::shell {

namespace {

struct WatchState {
  CursorWatch logic;
  guint timer = 0;
};

WatchState& watch_state() {
  static WatchState s;
  return s;
}

void read_and_send() {
  auto point = cursor_physical_position();
  if (point && watch_state().logic.on_read(*point)) {
    emit_event("cursor:moved", Json{{"x", point->x}, {"y", point->y}}, identity::kCompanionLabel);
  }
}

}  // namespace

std::optional<CursorPoint> cursor_physical_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0, y = 0;
  GdkScreen* screen = nullptr;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return CursorPoint{x * scale, y * scale};
}

void watch_cursor(int interval_ms) {
  auto& s = watch_state();
  bool starting = !s.logic.watching() && interval_ms > 0;
  if (interval_ms == s.logic.interval_ms()) return;
  s.logic.set_interval(interval_ms);
  if (s.timer != 0) g_source_remove(s.timer);
  s.timer = 0;
  if (!s.logic.watching()) return;
  s.timer = g_timeout_add(
      static_cast<guint>(s.logic.interval_ms()),
      +[](gpointer) -> gboolean {
        read_and_send();
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  // A new watch starts with where the cursor is now.
  if (starting) read_and_send();
}

}  // namespace pimblet::shell

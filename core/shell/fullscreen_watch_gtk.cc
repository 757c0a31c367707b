// The fullscreen watch on X11, driven by events rather than a poll: PropertyNotify on the
// root (the window manager names another active window) and on the active window (its
// _NET_WM_STATE changes), its ConfigureNotify (moved to another monitor), the companion's
// own configure events and monitor changes. Each burst of events is read once, from idle.
// Without an EWMH window manager, or away from X11, the answer is "not fullscreen".
#include "core/shell/fullscreen_watch_gtk.h"

#include <array>
#include <optional>
#include <vector>

#include "core/app/identity.h"
#include "core/shell/fullscreen_watch.h"
#include "core/shell/log.h"
#include "core/shell/web_shell.h"

// Xlib last: its macros (Status, None, Bool) clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace pimblet::shell {

namespace {

constexpr const char* kTarget = "pimblet_lib::fullscreen";
constexpr const char* kEvent = "display:fullscreen";

enum AtomIndex { kActive, kCheck, kState, kFullscreen, kHidden, kAtomCount };
constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN"};

struct WatchState {
  FullscreenWatch logic;
  bool filter_installed = false;
  bool refresh_queued = false;
  bool told_unavailable = false;
  bool atoms_interned = false;
  std::array<Atom, kAtomCount> atoms{};
  Window root = 0;
  // The foreign window whose events we asked for (never one of ours: selecting input on
  // a GDK window would replace GDK's own event mask).
  Window watched = 0;
  GtkWindow* companion = nullptr;  // weak; its configure events are followed
  bool monitors_followed = false;
};

WatchState& watch_state() {
  static WatchState s;
  return s;
}

void tell_unavailable_once(const char* why) {
  auto& s = watch_state();
  if (s.told_unavailable) return;
  s.told_unavailable = true;
  log::info(kTarget, std::string("[FULLSCREEN] ") + why +
                         "; the companion does not step aside for fullscreen windows");
}

// One 32-bit property as a list; empty when missing or of another type.
std::vector<unsigned long> read_list(Display* xd, Window window, Atom name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(xd, window, name, 0, 64, False, type, &actual, &format, &items, &after,
                         &data) == Success &&
      actual == type && format == 32 && data != nullptr) {
    const long* values = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < items; ++i) out.push_back(static_cast<unsigned long>(values[i]));
  }
  if (data != nullptr) XFree(data);
  return out;
}

std::optional<Window> read_window(Display* xd, Window window, Atom name) {
  auto list = read_list(xd, window, name, XA_WINDOW);
  if (list.empty() || list[0] == 0) return std::nullopt;
  return static_cast<Window>(list[0]);
}

void unwatch(Display* xd) {
  auto& s = watch_state();
  if (s.watched == 0) return;
  XSelectInput(xd, s.watched, NoEventMask);
  s.watched = 0;
}

// The active window when it is a foreign one; follows its events. Inside the error trap.
std::optional<FrontWindow> read_front(GdkDisplay* display, Display* xd) {
  auto& s = watch_state();
  auto check = read_window(xd, s.root, s.atoms[kCheck]);
  // A window manager that has gone leaves a stale property naming a missing window.
  if (!check || read_window(xd, *check, s.atoms[kCheck]) != check) {
    unwatch(xd);
    tell_unavailable_once("No EWMH window manager");
    return std::nullopt;
  }
  auto active = read_window(xd, s.root, s.atoms[kActive]);
  if (!active || gdk_x11_window_lookup_for_display(display, *active) != nullptr) {
    unwatch(xd);
    return std::nullopt;
  }
  if (*active != s.watched) {
    unwatch(xd);
    XSelectInput(xd, *active, PropertyChangeMask | StructureNotifyMask);
    s.watched = *active;
  }
  FrontWindow front;
  for (unsigned long atom : read_list(xd, *active, s.atoms[kState], XA_ATOM)) {
    if (atom == s.atoms[kFullscreen]) front.fullscreen = true;
    if (atom == s.atoms[kHidden]) front.hidden = true;
  }
  Window root = 0;
  Window child = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(xd, *active, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(xd, *active, s.root, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  front.frame = {x, y, static_cast<int>(width), static_cast<int>(height)};
  return front;
}

std::optional<ScreenRect> companion_rect() {
  GtkWindow* window = find_window(identity::kCompanionLabel);
  if (window == nullptr) return std::nullopt;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return ScreenRect{x * scale, y * scale, width * scale, height * scale};
}

std::vector<ScreenRect> monitor_rects(GdkDisplay* display) {
  std::vector<ScreenRect> out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geo;
    gdk_monitor_get_geometry(monitor, &geo);
    int scale = gdk_monitor_get_scale_factor(monitor);
    out.push_back({geo.x * scale, geo.y * scale, geo.width * scale, geo.height * scale});
  }
  return out;
}

bool fullscreen_now() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    tell_unavailable_once("Not on an X11 display");
    return false;
  }
  Display* xd = gdk_x11_display_get_xdisplay(display);
  gdk_x11_display_error_trap_push(display);
  auto front = read_front(display, xd);
  // A window gone in the middle of the reads is no longer in front.
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    watch_state().watched = 0;
    front.reset();
  }
  auto companion = companion_rect();
  return companion && fullscreen_over_companion(front, *companion, monitor_rects(display));
}

void refresh() {
  auto& s = watch_state();
  s.refresh_queued = false;
  if (!s.logic.enabled()) return;
  bool fullscreen = fullscreen_now();
  if (!s.logic.on_state(fullscreen)) return;
  log::info(kTarget, fullscreen ? "[FULLSCREEN] A fullscreen window covers the companion's monitor"
                                : "[FULLSCREEN] No fullscreen window covers the companion");
  emit_event(kEvent, Json{{"fullscreen", fullscreen}}, identity::kCompanionLabel);
}

void queue_refresh() {
  auto& s = watch_state();
  if (s.refresh_queued || !s.logic.enabled()) return;
  s.refresh_queued = true;
  g_idle_add(
      +[](gpointer) -> gboolean {
        refresh();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(native);
  const auto& s = watch_state();
  switch (event->type) {
    case PropertyNotify: {
      const XPropertyEvent& p = event->xproperty;
      if ((p.window == s.root && (p.atom == s.atoms[kActive] || p.atom == s.atoms[kCheck])) ||
          (p.window == s.watched && s.watched != 0 && p.atom == s.atoms[kState])) {
        queue_refresh();
      }
      break;
    }
    case ConfigureNotify:
      if (event->xconfigure.window == s.watched && s.watched != 0) queue_refresh();
      break;
    case DestroyNotify:
      if (event->xdestroywindow.window == s.watched && s.watched != 0) {
        watch_state().watched = 0;
        queue_refresh();
      }
      break;
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

// Root events, the companion's moves and monitor changes, set up once.
void follow_sources(GdkDisplay* display) {
  auto& s = watch_state();
  if (!s.filter_installed) {
    Display* xd = gdk_x11_display_get_xdisplay(display);
    std::array<char*, kAtomCount> names{};
    for (std::size_t i = 0; i < kAtomCount; ++i) names[i] = const_cast<char*>(kAtomNames[i]);
    XInternAtoms(xd, names.data(), kAtomCount, False, s.atoms.data());
    s.root = DefaultRootWindow(xd);
    // Add to the root's mask as GDK left it rather than replace it.
    XWindowAttributes attributes;
    gdk_x11_display_error_trap_push(display);
    if (XGetWindowAttributes(xd, s.root, &attributes)) {
      XSelectInput(xd, s.root, attributes.your_event_mask | PropertyChangeMask);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    // A filter for no window in particular sees events of foreign windows too.
    gdk_window_add_filter(nullptr, on_x_event, nullptr);
    s.filter_installed = true;
  }
  if (!s.monitors_followed) {
    s.monitors_followed = true;
    g_signal_connect(gdk_display_get_default_screen(display), "monitors-changed",
                     G_CALLBACK(+[](GdkScreen*, gpointer) { queue_refresh(); }), nullptr);
  }
  GtkWindow* companion = find_window(identity::kCompanionLabel);
  if (companion != nullptr && companion != s.companion) {
    s.companion = companion;
    g_object_add_weak_pointer(G_OBJECT(companion), reinterpret_cast<gpointer*>(&s.companion));
    g_signal_connect(companion, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                       queue_refresh();
                       return FALSE;
                     }),
                     nullptr);
  }
}

}  // namespace

void watch_fullscreen(bool enabled) {
  auto& s = watch_state();
  s.logic.set_enabled(enabled);
  GdkDisplay* display = gdk_display_get_default();
  bool x11 = display != nullptr && GDK_IS_X11_DISPLAY(display);
  if (!enabled) {
    if (x11) {
      gdk_x11_display_error_trap_push(display);
      unwatch(gdk_x11_display_get_xdisplay(display));
      gdk_x11_display_error_trap_pop_ignored(display);
    }
    return;
  }
  if (x11) follow_sources(display);
  refresh();
}

}  // namespace pimblet::shell

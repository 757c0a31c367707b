/*
 * Registers the page commands that read and change a window, list monitors, follow the cursor and
 * send events. Each window command is wrapped by on_window, which finds the calling page's window
 * by label before the operation runs. GTK works in logical pixels, so reads multiply by the
 * window's or monitor's scale factor to report physical pixels, and set_position divides by it on
 * the way in; only set_size stays logical. set_fixed_size marks a window with object data, and
 * set_size checks that mark to keep such a window fixed at each new size.
 */
#include <cmath>

#include "core/app/identity.h"
#include "core/shell/cursor_watch_gtk.h"
#include "core/shell/fullscreen_watch_gtk.h"
#include "core/shell/input_shape.h"
#include "core/shell/web_shell.h"
#include "core/shell/window_commands.h"

namespace pimblet::shell {

namespace {

using Handler = std::function<Result<Json>(GtkWindow*, const Json&)>;

// Wraps an operation on the calling window.
SyncHandler on_window(Handler op) {
  // The window is looked up on every call, not at registration, so a window that has since closed
  // gives a "not found" failure.
  return [op = std::move(op)](const CallContext& ctx, const Json& args) -> Result<Json> {
    GtkWindow* window = find_window(ctx.window_label);
    if (window == nullptr) return Result<Json>::fail("window `" + ctx.window_label + "` not found");
    return op(window, args);
  };
}

// Commands that only change something answer with JSON null.
Result<Json> done() { return Result<Json>::ok(nullptr); }

// Physical pixels. X11 keeps window coordinates in 16 bits; a size is at most what GTK
// accepts for one window.
constexpr int kMinPosition = -32768, kMaxPosition = 32767;
// The size bounds sit half a pixel outside 1 and 16384 so that any number rounding into that range
// passes: 0.5 rounds to 1 and 16384.49 to 16384, while 0.4 and 16384.5 are refused.
constexpr double kMinSize = 0.5, kMaxSize = 16384.49;

// `v` is a number that rounds into [lo, hi].
bool within(const Json& v, double lo, double hi) {
  double d = v.get<double>();
  return d >= lo && d <= hi;
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

Json point(int x, int y) { return Json{{"x", x}, {"y", y}}; }
Json size(int w, int h) { return Json{{"width", w}, {"height", h}}; }

constexpr const char* kFixedSizeKey = "pimblet-fixed-size";

bool has_fixed_size(GtkWindow* window) {
  return g_object_get_data(G_OBJECT(window), kFixedSizeKey) != nullptr;
}

Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle geo, work;
  gdk_monitor_get_geometry(monitor, &geo);
  gdk_monitor_get_workarea(monitor, &work);
  // GDK gives geometry in logical pixels; multiplying by the monitor's scale gives physical ones,
  // so a 1920x1080 logical monitor at scale 2 is reported as 3840x2160.
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Json out;
  // A monitor without a model name is reported with a null name.
  out["name"] = model ? Json(model) : Json(nullptr);
  out["position"] = point(geo.x * scale, geo.y * scale);
  out["size"] = size(geo.width * scale, geo.height * scale);
  out["workArea"] = Json{{"position", point(work.x * scale, work.y * scale)},
                         {"size", size(work.width * scale, work.height * scale)}};
  out["scaleFactor"] = scale;
  return out;
}

}  // namespace

void set_fixed_size(GtkWindow* window, int width, int height) {
  // Not gtk_window_set_resizable(FALSE): GTK 3 gives such a window its child's natural
  // size, and a web view's natural size is the page it last laid out, so the window
  // could grow but never shrink. Equal minimum and maximum hints are what GTK sends the
  // window manager for a non-resizable window anyway.
  g_object_set_data(G_OBJECT(window), kFixedSizeKey, GINT_TO_POINTER(1));
  gtk_window_set_resizable(window, TRUE);
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  // The child's minimum counts towards the window's, so it must shrink too.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window)))
    gtk_widget_set_size_request(child, width, height);
  // Asked for after the hints and the child's request are set, so the new size fits within both.
  gtk_window_resize(window, width, height);
}

void register_window_commands(CommandTable& t) {
  // reads
  t.add("window|outer_position", {}, on_window([](GtkWindow* w, const Json&) {
          // Before the window is realised there is no GdkWindow, and GTK's own idea of the
          // position is used instead. The root origin includes the window manager's frame, which
          // makes this the outer position.
          int x = 0, y = 0;
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
          if (gdk)
            gdk_window_get_root_origin(gdk, &x, &y);
          else
            gtk_window_get_position(w, &x, &y);
          int s = scale_of(w);
          return Result<Json>::ok(point(x * s, y * s));
        }));
  t.add("window|inner_position", {}, on_window([](GtkWindow* w, const Json&) {
          int x = 0, y = 0;
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
          // gdk_window_get_origin gives the client area's origin inside any frame, so it differs
          // from the outer position by the decoration size.
          if (gdk)
            gdk_window_get_origin(gdk, &x, &y);
          else
            gtk_window_get_position(w, &x, &y);
          int s = scale_of(w);
          return Result<Json>::ok(point(x * s, y * s));
        }));
  t.add("window|outer_size", {}, on_window([](GtkWindow* w, const Json&) {
          int s = scale_of(w);
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
          if (gdk) {
            GdkRectangle frame;
            // The frame extents include the window manager's decorations; an unrealised window
            // falls back to GTK's size without them.
            gdk_window_get_frame_extents(gdk, &frame);
            return Result<Json>::ok(size(frame.width * s, frame.height * s));
          }
          int width = 0, height = 0;
          gtk_window_get_size(w, &width, &height);
          return Result<Json>::ok(size(width * s, height * s));
        }));
  t.add("window|inner_size", {}, on_window([](GtkWindow* w, const Json&) {
          int width = 0, height = 0;
          // The client area in logical pixels, scaled up: 400x300 at scale 2 is answered as
          // 800x600.
          gtk_window_get_size(w, &width, &height);
          int s = scale_of(w);
          return Result<Json>::ok(size(width * s, height * s));
        }));
  t.add("window|scale_factor", {},
        on_window([](GtkWindow* w, const Json&) { return Result<Json>::ok(scale_of(w)); }));
  t.add("window|is_visible", {}, on_window([](GtkWindow* w, const Json&) {
          return Result<Json>::ok(gtk_widget_get_visible(GTK_WIDGET(w)) ? true : false);
        }));
  t.add("window|is_focused", {}, on_window([](GtkWindow* w, const Json&) {
          return Result<Json>::ok(gtk_window_is_active(w) ? true : false);
        }));
  t.add("window|is_minimized", {}, on_window([](GtkWindow* w, const Json&) {
          GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
          // An unrealised window has no state and counts as not minimised.
          bool iconified = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
          return Result<Json>::ok(iconified);
        }));
  t.add("window|title", {}, on_window([](GtkWindow* w, const Json&) {
          const char* title = gtk_window_get_title(w);
          // A window without a title answers an empty string, never null.
          return Result<Json>::ok(title ? title : "");
        }));

  // changes
  t.add("window|show", {}, on_window([](GtkWindow* w, const Json&) {
          // show_all shows the window's children as well as the window itself.
          gtk_widget_show_all(GTK_WIDGET(w));
          return done();
        }));
  t.add("window|hide", {}, on_window([](GtkWindow* w, const Json&) {
          gtk_widget_hide(GTK_WIDGET(w));
          return done();
        }));
  t.add("window|unminimize", {}, on_window([](GtkWindow* w, const Json&) {
          gtk_window_deiconify(w);
          return done();
        }));
  t.add("window|set_focus", {}, on_window([](GtkWindow* w, const Json&) {
          // gtk_window_present raises the window and asks for focus; whether it gets focus is up
          // to the window manager.
          gtk_window_present(w);
          return done();
        }));
  t.add("window|set_focusable", {{"focusable", ArgType::Boolean}},
        on_window([](GtkWindow* w, const Json& a) {
          gtk_window_set_accept_focus(w, a["focusable"].get<bool>());
          return done();
        }));
  t.add("window|set_always_on_top", {{"alwaysOnTop", ArgType::Boolean}},
        on_window([](GtkWindow* w, const Json& a) {
          gtk_window_set_keep_above(w, a["alwaysOnTop"].get<bool>());
          return done();
        }));
  t.add("window|set_resizable", {{"resizable", ArgType::Boolean}},
        on_window([](GtkWindow* w, const Json& a) {
          // A window held by set_fixed_size stays fixed even if this makes it resizable, because
          // its equal minimum and maximum hints remain and set_size checks the mark first.
          gtk_window_set_resizable(w, a["resizable"].get<bool>());
          return done();
        }));
  t.add("window|set_ignore_cursor_events", {{"ignore", ArgType::Boolean}},
        on_window([](GtkWindow* w, const Json& a) {
          // The whole window lets clicks through; off again, the hitbox (if any) takes them.
          set_ignore_cursor_events(w, a["ignore"].get<bool>());
          return done();
        }));
  t.add("window|set_position", {{"x", ArgType::Number}, {"y", ArgType::Number}},
        on_window([](GtkWindow* w, const Json& a) -> Result<Json> {
          // Checked in physical pixels, before dividing by the scale, against the 16-bit range.
          if (!within(a["x"], kMinPosition, kMaxPosition) ||
              !within(a["y"], kMinPosition, kMaxPosition)) {
            return Result<Json>::fail("window position must be between " +
                                      std::to_string(kMinPosition) + " and " +
                                      std::to_string(kMaxPosition) + " pixels, got " +
                                      a["x"].dump() + ", " + a["y"].dump());
          }
          int s = scale_of(w);
          // Physical to logical: at scale 2, an x of 301 gives 150.5, which lround takes to 151,
          // so the move is noted as going to 302.
          int x = static_cast<int>(std::lround(a["x"].get<double>() / s));
          int y = static_cast<int>(std::lround(a["y"].get<double>() / s));
          // Where the window will really stand, so its configure event is known as ours.
          note_move_request(w, {x * s, y * s});
          gtk_window_move(w, x, y);
          return done();
        }));
  t.add("window|set_size", {{"width", ArgType::Number}, {"height", ArgType::Number}},
        on_window([](GtkWindow* w, const Json& a) -> Result<Json> {
          // Checked before rounding: a number past the int range has no rounded value.
          if (!within(a["width"], kMinSize, kMaxSize) || !within(a["height"], kMinSize, kMaxSize)) {
            return Result<Json>::fail("window size must be between 1 and 16384 pixels, got " +
                                      a["width"].dump() + "x" + a["height"].dump());
          }
          // Rounding only happens after the bounds check, so the value fits an int; 799.6 becomes
          // 800.
          int width = static_cast<int>(std::lround(a["width"].get<double>()));
          int height = static_cast<int>(std::lround(a["height"].get<double>()));
          // A window that is not resizable but has no mark is switched to a fixed size as well, so
          // it can also shrink; from then on it carries the mark.
          if (has_fixed_size(w) || !gtk_window_get_resizable(w)) {
            set_fixed_size(w, width, height);
          } else {
            // A resizable window is only asked for the size; the window manager may still adjust
            // it.
            gtk_window_resize(w, width, height);
          }
          return done();
        }));

  // Known to the shell but outside the pages' permission set.
  t.add("window|close", {}, on_window([](GtkWindow* w, const Json&) {
          gtk_window_close(w);
          return done();
        }));
  t.add("window|set_title", {{"title", ArgType::String}},
        on_window([](GtkWindow* w, const Json& a) {
          gtk_window_set_title(w, a["title"].get<std::string>().c_str());
          return done();
        }));
  t.add("window|set_decorations", {{"decorations", ArgType::Boolean}},
        on_window([](GtkWindow* w, const Json& a) {
          gtk_window_set_decorated(w, a["decorations"].get<bool>());
          return done();
        }));

  // monitors and the cursor
  t.add("monitor|available", {}, [](const CallContext&, const Json&) {
    Json list = Json::array();
    GdkDisplay* display = gdk_display_get_default();
    // Monitors are listed in GDK's order, each in the same form that monitor|primary answers.
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return Result<Json>::ok(list);
  });
  t.add("monitor|primary", {}, [](const CallContext&, const Json&) {
    // The display may name no primary monitor; the answer is then null rather than a failure.
    GdkMonitor* primary = gdk_display_get_primary_monitor(gdk_display_get_default());
    return Result<Json>::ok(primary ? monitor_json(primary) : Json(nullptr));
  });
  t.add("monitor|cursor_position", {}, [](const CallContext&, const Json&) -> Result<Json> {
    auto at = cursor_physical_position();
    // Fails when there is no pointer position to read.
    if (!at) return Result<Json>::fail("no pointer device");
    return Result<Json>::ok(point(at->x, at->y));
  });
  t.add("monitor|watch_cursor", {{"intervalMs", ArgType::Number}},
        [](const CallContext& ctx, const Json& a) -> Result<Json> {
          // Calls from any other window fail before the interval is even read.
          if (ctx.window_label != identity::kCompanionLabel) {
            return Result<Json>::fail("Only the companion window watches the cursor");
          }
          double ms = a["intervalMs"].get<double>();
          // Written as a negated test so that NaN fails along with negative numbers; 0 passes and
          // stops the watch.
          if (!(ms >= 0)) {
            return Result<Json>::fail("intervalMs must be 0 (stop) or a positive number");
          }
          watch_cursor(CursorWatch::clamp_interval(ms));
          return done();
        });
  t.add("monitor|watch_fullscreen", {{"enabled", ArgType::Boolean}},
        [](const CallContext& ctx, const Json& a) -> Result<Json> {
          if (ctx.window_label != identity::kCompanionLabel) {
            return Result<Json>::fail("Only the companion window watches for fullscreen windows");
          }
          // Restricted to the companion like watch_cursor; the flag turns the watch on or off.
          watch_fullscreen(a["enabled"].get<bool>());
          return done();
        });
}

void register_event_commands(CommandTable& t) {
  // The trailing true lets payload be left out; a call without it emits a null payload.
  t.add("event|emit", {{"event", ArgType::String}, {"payload", ArgType::Any, true}},
        [](const CallContext&, const Json& a) -> Result<Json> {
          // Taken by reference, so the name is not copied before the empty check.
          const auto& name = a["event"].get_ref<const std::string&>();
          if (name.empty()) return Result<Json>::fail("event name must not be empty");
          // Without a target, every live page and the companion's script host hear the event.
          emit_event(name, a.value("payload", Json(nullptr)));
          return done();
        });
  t.add("event|emit_to",
        {{"target", ArgType::String}, {"event", ArgType::String}, {"payload", ArgType::Any, true}},
        [](const CallContext&, const Json& a) -> Result<Json> {
          const auto& name = a["event"].get_ref<const std::string&>();
          if (name.empty()) return Result<Json>::fail("event name must not be empty");
          // Only the window with this label gets the event. A label with no window delivers
          // nowhere and still answers null, except that the companion's label also reaches the
          // script host.
          emit_event(name, a.value("payload", Json(nullptr)), a["target"].get<std::string>());
          return done();
        });
}

}  // namespace pimblet::shell

#include "core/app/identity.h"
#include "core/platform/linux/startup_hooks.h"
#include "core/shell/log.h"
#include "core/shell/sleep_watch.h"
#include "core/shell/startup_trace.h"
#include "core/shell/web_shell.h"
#include "core/shell/window_commands.h"
#include "core/windows/bubble_accessible.h"
#include "core/windows/character_canvas.h"
#include "core/windows/companion_pointer.h"
#include "core/windows/windows.h"

namespace pimblet::windows {

namespace {

constexpr int kInitialSize = 96;

}  // namespace

GtkWindow* create_companion_window(GtkApplication* app) {
  GtkWindow* window = new_window_with_bubble_accessible(app);
  gtk_window_set_title(window, identity::kProductName);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(window, kInitialSize, kInitialSize);

  // A transparent overlay: an RGBA visual; the window paints the characters and the speech
  // bubble, and everything else stays see-through.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
    gtk_widget_set_visual(GTK_WIDGET(window), visual);
  }
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  attach_character_canvas(window);
  attach_companion_pointer(window);

  if (shell::startup_trace::enabled()) {
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                       shell::startup_trace::mark("window-mapped");
                       return FALSE;
                     }),
                     nullptr);
  }
  // Fixed for the user; the companion's script sets the size to fit the character.
  shell::set_fixed_size(window, kInitialSize, kInitialSize);
  // No web view: the script runs in the core's script host, which gets this window's events.
  shell::register_window(identity::kCompanionLabel, window, nullptr);
  // Another program may drag the overlay off-screen; the page brings the character back.
  shell::report_foreign_moves(identity::kCompanionLabel);
  // After a suspend the page catches up at once; without a system bus its clock-gap check
  // notices the resume a little later.
  static const auto sleep_watch = shell::watch_sleep("", [] {
    shell::emit_event("system:resumed", shell::Json::object(),
                      std::string(identity::kCompanionLabel));
  });
  return window;
}

void configure_companion(GtkWindow* companion) {
  std::string error;
  if (GdkPixbuf* icon = shell::load_window_icon(&error)) {
    gtk_window_set_icon(companion, icon);
    g_object_unref(icon);
  } else {
    log::warn(identity::kWindowsTarget, "[WINDOW] Could not set companion icon: " + error);
  }
  // GTK queues these hints for the window manager and reports no refusal, so there is
  // nothing to log here; the window was declared with them already.
  gtk_window_set_skip_taskbar_hint(companion, TRUE);
  gtk_window_stick(companion);
  gtk_window_set_keep_above(companion, TRUE);

  platform::linux_show_companion(companion);

  if (log::enabled(log::Level::Info)) {
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(companion, &x, &y);
    gtk_window_get_size(companion, &w, &h);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(companion));
    bool visible = gtk_widget_get_visible(GTK_WIDGET(companion));
    log::info(identity::kWindowsTarget,
              "[WINDOW] Companion overlay configured: visible=" +
                  std::string(visible ? "true" : "false") + " pos=(" + std::to_string(x * scale) +
                  ", " + std::to_string(y * scale) + ") size=(" + std::to_string(w * scale) + ", " +
                  std::to_string(h * scale) + ") scale=" + std::to_string(scale));
  }
}

void toggle_companion() {
  GtkWindow* companion = shell::find_window(identity::kCompanionLabel);
  if (companion == nullptr) {
    log::error(identity::kWindowsTarget, "[WINDOW] Companion window is missing");
    return;
  }
  bool visible = gtk_widget_get_visible(GTK_WIDGET(companion));
  if (visible) {
    gtk_widget_hide(GTK_WIDGET(companion));
  } else {
    gtk_widget_show(GTK_WIDGET(companion));
  }
  const char* state = visible ? "hidden" : "shown";
  log::info(identity::kWindowsTarget, std::string("[WINDOW] Companion ") + state);
  shell::emit_event("companion://tray", state);
}

}  // namespace pimblet::windows

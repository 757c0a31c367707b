#include "core/app/identity.h"
#include "core/platform/linux/color_scheme_gtk.h"
#include "core/shell/log.h"
#include "core/shell/web_shell.h"
#include "core/windows/windows.h"

namespace pimblet::windows {

namespace {
constexpr int kWidth = 760;
constexpr int kHeight = 560;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
}  // namespace

Result<GtkWindow*> open_settings(GtkApplication* app) {
  if (GtkWindow* existing = shell::find_window(identity::kSettingsLabel)) {
    gtk_window_deiconify(existing);
    gtk_widget_show(GTK_WIDGET(existing));
    gtk_window_present(existing);
    return Result<GtkWindow*>::ok(existing);
  }

  // The page's prefers-color-scheme comes from GTK, which knows nothing of the desktop's
  // light or dark choice on its own.
  platform::follow_desktop_color_scheme();
  std::string view_error;
  GtkWidget* view =
      shell::create_page_view(identity::kSettingsLabel, "settings.html", {}, &view_error);
  if (view == nullptr) return Result<GtkWindow*>::fail(view_error);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, "Pimblet Settings");
  gtk_window_set_default_size(window, kWidth, kHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);

  gtk_container_add(GTK_CONTAINER(window), view);
  shell::register_window(identity::kSettingsLabel, window, view);

  std::string error;
  if (GdkPixbuf* icon = shell::load_window_icon(&error)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  } else {
    log::warn(identity::kWindowsTarget, "[WINDOW] Could not set settings taskbar icon: " + error);
  }
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  return Result<GtkWindow*>::ok(window);
}

}  // namespace pimblet::windows

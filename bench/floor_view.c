/* Benchmark-only floor: the least a web view overlay can cost. A 128x128 undecorated,
 * transparent, always-on-top window holding one web view set up like the companion's
 * (software rendering, transparent background) and an inline page.
 *   floor_view raf   the page runs an empty requestAnimationFrame loop
 *   floor_view move  every frame the page posts a message and the window moves 1 px,
 *                    bouncing between the screen's edges
 * Built by bench/cpu-memory.mjs:
 *   cc bench/floor_view.c -o build/bench/floor_view \
 *      $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
 */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

#define SIZE 128

static const char kRafPage[] =
    "<!doctype html><html><body style='margin:0;background:transparent'><script>"
    "function frame() { requestAnimationFrame(frame); }"
    "requestAnimationFrame(frame);"
    "</script></body></html>";

static const char kMovePage[] =
    "<!doctype html><html><body style='margin:0;background:transparent'><script>"
    "function frame() { window.webkit.messageHandlers.tick.postMessage(0); "
    "requestAnimationFrame(frame); }"
    "requestAnimationFrame(frame);"
    "</script></body></html>";

typedef struct {
  GtkWindow* window;
  int x, y, dx, left, right;
} Mover;

static void on_tick(WebKitUserContentManager* manager, gpointer message, gpointer data) {
  (void)manager;
  (void)message;
  Mover* m = data;
  if (m->x + m->dx < m->left || m->x + m->dx + SIZE > m->right) m->dx = -m->dx;
  m->x += m->dx;
  gtk_window_move(m->window, m->x, m->y);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "raf";
  if (strcmp(mode, "raf") != 0 && strcmp(mode, "move") != 0) {
    g_printerr("usage: %s raf|move\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "floor-view");
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_default_size(window, SIZE, SIZE);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  if (visual) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GdkRectangle area;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_screen_get_display(screen), 0), &area);
  Mover mover = {window, area.x + 100, area.y + area.height - SIZE, 1, area.x, area.x + area.width};
  gtk_window_move(window, mover.x, mover.y);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (strcmp(mode, "move") == 0) {
    webkit_user_content_manager_register_script_message_handler(manager, "tick");
    g_signal_connect(manager, "script-message-received::tick", G_CALLBACK(on_tick), &mover);
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                                     manager, "settings", settings, NULL));
  g_object_unref(settings);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, strcmp(mode, "move") == 0 ? kMovePage : kRafPage, "about:blank");

  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_main();
  g_object_unref(manager);
  return 0;
}

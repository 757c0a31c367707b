/* Benchmark-only floor: what a native desktop pet costs. A 128x128 undecorated,
 * transparent, always-on-top window that swaps 8 PNG frames at 6 fps, drawn with cairo
 * (every paint clears to transparent first), as a small native pet would.
 *   floor_native still DIR   frames only
 *   floor_native move DIR    also moves the window 1 px every 16 ms, bouncing between
 *                            the screen's edges (as the web-view floor moves per frame)
 * DIR holds the frames 001.png .. 008.png (the built-in character's idle animation); built by
 * bench/cpu-memory.mjs:
 *   cc bench/floor_native.c -o build/bench/floor_native $(pkg-config --cflags --libs gtk+-3.0)
 */
#include <gtk/gtk.h>
#include <string.h>

#define SIZE 128
#define FRAMES 8

typedef struct {
  GtkWindow* window;
  cairo_surface_t* frames[FRAMES];
  int count, shown;
  int x, y, dx, left, right;
} Pet;

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  Pet* pet = data;
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_surface_t* frame = pet->frames[pet->shown];
  double scale = (double)SIZE / cairo_image_surface_get_width(frame);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

static gboolean next_frame(gpointer data) {
  Pet* pet = data;
  pet->shown = (pet->shown + 1) % pet->count;
  gtk_widget_queue_draw(GTK_WIDGET(pet->window));
  return G_SOURCE_CONTINUE;
}

static gboolean step(gpointer data) {
  Pet* pet = data;
  if (pet->x + pet->dx < pet->left || pet->x + pet->dx + SIZE > pet->right) pet->dx = -pet->dx;
  pet->x += pet->dx;
  gtk_window_move(pet->window, pet->x, pet->y);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (argc < 3 || (strcmp(mode, "still") != 0 && strcmp(mode, "move") != 0)) {
    g_printerr("usage: %s still|move FRAME_DIR\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);

  Pet pet = {0};
  for (int i = 0; i < FRAMES; i++) {
    char* path = g_strdup_printf("%s/%03d.png", argv[2], i + 1);
    cairo_surface_t* s = cairo_image_surface_create_from_png(path);
    g_free(path);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      break;
    }
    pet.frames[pet.count++] = s;
  }
  if (pet.count == 0) {
    g_printerr("no frames 001.png .. 008.png in %s\n", argv[2]);
    return 1;
  }

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  pet.window = window;
  gtk_window_set_title(window, "floor-native");
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_default_size(window, SIZE, SIZE);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  if (visual) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), &pet);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GdkRectangle area;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_screen_get_display(screen), 0), &area);
  pet.x = area.x + 100;
  pet.y = area.y + area.height - SIZE;
  pet.dx = 1;
  pet.left = area.x;
  pet.right = area.x + area.width;
  gtk_window_move(window, pet.x, pet.y);

  g_timeout_add(1000 / 6, next_frame, &pet);
  if (strcmp(mode, "move") == 0) g_timeout_add(16, step, &pet);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_main();
  for (int i = 0; i < pet.count; i++) cairo_surface_destroy(pet.frames[i]);
  return 0;
}

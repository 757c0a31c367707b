#include <gtk/gtk.h>

#include "core/shell/input_shape.h"

namespace pimblet::shell {

namespace {

constexpr const char* kShapeKey = "pimblet-input-shape";

struct WindowShape {
  InputShape shape;
  // What the window has now: unset for the whole window.
  std::optional<std::vector<ShapeRect>> applied;
};

WindowShape& shape_of(GtkWindow* window) {
  auto* state = static_cast<WindowShape*>(g_object_get_data(G_OBJECT(window), kShapeKey));
  if (state == nullptr) {
    state = new WindowShape;
    g_object_set_data_full(
        G_OBJECT(window), kShapeKey, state,
        +[](gpointer p) { delete static_cast<WindowShape*>(p); });
  }
  return *state;
}

void apply(GtkWindow* window, WindowShape& state) {
  auto rects = input_rects(state.shape);
  if (rects == state.applied) return;
  state.applied = rects;
  if (!rects) {
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), nullptr);
  } else {
    // An empty region lets every click fall through to the window below.
    cairo_region_t* region = cairo_region_create();
    for (const auto& r : *rects) {
      cairo_rectangle_int_t box{r.x, r.y, r.width, r.height};
      cairo_region_union_rectangle(region, &box);
    }
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), region);
    cairo_region_destroy(region);
  }
  gtk_widget_queue_draw(GTK_WIDGET(window));
}

}  // namespace

void set_ignore_cursor_events(GtkWindow* window, bool ignore) {
  WindowShape& state = shape_of(window);
  state.shape.ignore = ignore;
  apply(window, state);
}

void set_input_hitbox(GtkWindow* window, std::optional<HitboxDraw> hitbox,
                      std::vector<HitboxDraw> buttons) {
  WindowShape& state = shape_of(window);
  state.shape.follows_hitbox = true;
  state.shape.hitbox = hitbox;
  state.shape.buttons = std::move(buttons);
  apply(window, state);
}

}  // namespace pimblet::shell

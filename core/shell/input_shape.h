#pragma once
// Which part of a window takes the pointer. A page makes the whole window click-through
// with `window|set_ignore_cursor_events`, and the companion's draw list names the
// character's hitbox and the bubble's buttons; the window's input shape follows both, the
// first winning.
#include <optional>
#include <vector>

#include "core/shell/draw_list.h"
#include "core/shell/gtk_handles.h"

namespace pimblet::shell {

struct InputShape {
  bool ignore = false;  // set_ignore_cursor_events {ignore: true}
  // Once a draw list has carried a `hitbox` key, the hitbox alone takes input; until then
  // the whole window does (a page that never sends one handles click-through itself).
  bool follows_hitbox = false;
  std::optional<HitboxDraw> hitbox;
  // The bubble's buttons, which take the pointer beside the hitbox while they show.
  std::vector<HitboxDraw> buttons;
};

// Whole logical pixels inside the window.
struct ShapeRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ShapeRect&) const = default;
};

// The rectangles taking input, nullopt for the whole window. A fractional box is widened
// to the pixels it touches; empty ones are left out, and no rectangle takes nothing.
std::optional<std::vector<ShapeRect>> input_rects(const InputShape& shape);

// Apply to the window's input shape (GTK; logical pixels, which GDK scales for the X server).
void set_ignore_cursor_events(GtkWindow* window, bool ignore);
void set_input_hitbox(GtkWindow* window, std::optional<HitboxDraw> hitbox,
                      std::vector<HitboxDraw> buttons = {});

}  // namespace pimblet::shell

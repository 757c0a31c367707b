#include "core/shell/input_shape.h"

#include <cmath>

namespace pimblet::shell {

std::optional<ShapeRect> input_rect(const InputShape& shape) {
  if (shape.ignore) return ShapeRect{};
  if (!shape.follows_hitbox) return std::nullopt;
  if (!shape.hitbox || shape.hitbox->width <= 0 || shape.hitbox->height <= 0) return ShapeRect{};
  const HitboxDraw& h = *shape.hitbox;
  int left = static_cast<int>(std::floor(h.x));
  int top = static_cast<int>(std::floor(h.y));
  int right = static_cast<int>(std::ceil(h.x + h.width));
  int bottom = static_cast<int>(std::ceil(h.y + h.height));
  return ShapeRect{left, top, right - left, bottom - top};
}

}  // namespace pimblet::shell

#include "core/shell/input_shape.h"

#include <cmath>

namespace pimblet::shell {

namespace {

std::optional<ShapeRect> widened(const std::optional<HitboxDraw>& box) {
  if (!box || box->width <= 0 || box->height <= 0) return std::nullopt;
  int left = static_cast<int>(std::floor(box->x));
  int top = static_cast<int>(std::floor(box->y));
  int right = static_cast<int>(std::ceil(box->x + box->width));
  int bottom = static_cast<int>(std::ceil(box->y + box->height));
  return ShapeRect{left, top, right - left, bottom - top};
}

}  // namespace

std::optional<std::vector<ShapeRect>> input_rects(const InputShape& shape) {
  if (shape.ignore) return std::vector<ShapeRect>{};
  if (!shape.follows_hitbox) return std::nullopt;
  std::vector<ShapeRect> rects;
  if (auto rect = widened(shape.hitbox)) rects.push_back(*rect);
  for (const auto& button : shape.buttons) {
    if (auto rect = widened(button)) rects.push_back(*rect);
  }
  return rects;
}

}  // namespace pimblet::shell

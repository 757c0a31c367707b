#include "core/shell/pointer_press.h"

namespace pimblet::shell {

namespace {

PointerEvent release_event(double x, double y, bool cancelled) {
  Json payload;
  payload["x"] = x;
  payload["y"] = y;
  payload["cancelled"] = cancelled;
  return {"pointer:release", std::move(payload)};
}

}  // namespace

std::optional<int> dom_button(unsigned gdk_button) {
  switch (gdk_button) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    case 8:
      return 3;
    case 9:
      return 4;
    default:
      return std::nullopt;
  }
}

std::optional<PointerEvent> PressTracker::press(unsigned gdk_button, double x, double y) {
  auto button = dom_button(gdk_button);
  if (button_ || !button) return std::nullopt;
  button_ = gdk_button;
  x_ = x;
  y_ = y;
  Json payload;
  payload["button"] = *button;
  payload["x"] = x;
  payload["y"] = y;
  return PointerEvent{"pointer:press", std::move(payload)};
}

std::optional<PointerEvent> PressTracker::motion(double x, double y) {
  if (!button_ || (x == x_ && y == y_)) return std::nullopt;
  x_ = x;
  y_ = y;
  Json payload;
  payload["x"] = x;
  payload["y"] = y;
  return PointerEvent{"pointer:motion", std::move(payload)};
}

std::optional<PointerEvent> PressTracker::release(unsigned gdk_button, double x, double y) {
  if (!button_ || *button_ != gdk_button) return std::nullopt;
  button_.reset();
  x_ = x;
  y_ = y;
  return release_event(x, y, false);
}

std::optional<PointerEvent> PressTracker::cancel() {
  if (!button_) return std::nullopt;
  button_.reset();
  return release_event(x_, y_, true);
}

}  // namespace pimblet::shell

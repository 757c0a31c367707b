#pragma once
// One press of a pointer button on the companion, from press to release, as the events
// its page receives: `pointer:press {button, x, y}`, `pointer:motion {x, y}` while held,
// `pointer:release {x, y, cancelled}`. Coordinates are on the screen in logical pixels;
// buttons are numbered as the DOM numbers them. No display: the window code feeds it.
#include <optional>
#include <string>

#include "core/shell/command_table.h"

namespace pimblet::shell {

struct PointerEvent {
  std::string name;
  Json payload;
};

// The DOM's number for an X/GDK button: 1 left → 0, 2 middle → 1, 3 right → 2, 8 back → 3,
// 9 forward → 4; others (the wheel is 4 to 7) have none.
std::optional<int> dom_button(unsigned gdk_button);

class PressTracker {
 public:
  // A press while another is held belongs to that one and says nothing.
  std::optional<PointerEvent> press(unsigned gdk_button, double x, double y);
  // Only while held, and only when the position changed.
  std::optional<PointerEvent> motion(double x, double y);
  // Only for the held button.
  std::optional<PointerEvent> release(unsigned gdk_button, double x, double y);
  // The press ended without a release of its own (the grab was broken, the window hidden):
  // a release at the last position seen, cancelled.
  std::optional<PointerEvent> cancel();
  bool held() const { return button_.has_value(); }

 private:
  std::optional<unsigned> button_;
  double x_ = 0, y_ = 0;
};

}  // namespace pimblet::shell

#pragma once
// Tells the window's own moves from moves someone else made (the window manager, another
// program). Configure events trail the move requests: while the character walks, the
// event for one request often arrives after the next request went out, so a position
// counts as ours when it matches any request still outstanding. Physical pixels.
#include <cstddef>
#include <deque>
#include <optional>

namespace pimblet::shell {

struct WindowPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

class MoveWatch {
 public:
  // The page asked the window to go to `p`.
  void requested(WindowPoint p);
  // A configure event shows the window at `p`: true when that is a move nobody here
  // asked for. An unchanged position (a resize) is never one.
  bool moved_elsewhere(WindowPoint p);

 private:
  static constexpr std::size_t kOutstanding = 32;
  std::deque<WindowPoint> requests_;  // oldest first
  std::optional<WindowPoint> last_seen_;
};

}  // namespace pimblet::shell

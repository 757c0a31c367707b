/*
 * Decides from plain rectangles whether a shown fullscreen window covers a monitor the companion
 * touches, and lets through only the answers worth sending. FullscreenWatch remembers the last
 * value sent and forgets it whenever it is switched.
 */
#include "core/shell/fullscreen_watch.h"

#include <algorithm>

namespace pimblet::shell {

namespace {

// Strict comparison: rectangles that only share an edge, such as a monitor ending at x 1920 and
// one starting there, do not overlap.
bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return std::max(a.x, b.x) < std::min(a.x + a.width, b.x + b.width) &&
         std::max(a.y, b.y) < std::min(a.y + a.height, b.y + b.height);
}

// A monitor at x 0 and 1921 wide has its centre at 960.5, held as 1921 in doubled units; the
// ranges are half-open.
bool holds_centre(const ScreenRect& outer, const ScreenRect& inner) {
  // Doubled coordinates keep odd sizes exact.
  long cx = 2L * inner.x + inner.width;
  long cy = 2L * inner.y + inner.height;
  return 2L * outer.x <= cx && cx < 2L * (outer.x + outer.width) && 2L * outer.y <= cy &&
         cy < 2L * (outer.y + outer.height);
}

}  // namespace

bool fullscreen_over_companion(const std::optional<FrontWindow>& front, const ScreenRect& companion,
                               const std::vector<ScreenRect>& monitors) {
  if (!front || !front->fullscreen || front->hidden) return false;
  return std::any_of(monitors.begin(), monitors.end(), [&](const ScreenRect& monitor) {
    // The front window's frame must hold this monitor's centre, not the reverse.
    return overlaps(monitor, companion) && holds_centre(front->frame, monitor);
  });
}

void FullscreenWatch::set_enabled(bool enabled) {
  enabled_ = enabled;
  // Cleared even when disabling, so the next answer after enabling is always sent.
  last_sent_.reset();
}

bool FullscreenWatch::on_state(bool fullscreen) {
  if (!enabled_) return false;
  // An empty optional never equals a bool, so the first answer passes.
  if (last_sent_ == fullscreen) return false;
  last_sent_ = fullscreen;
  return true;
}

}  // namespace pimblet::shell

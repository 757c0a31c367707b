/*
 * Clamps requested intervals and drops any read equal to the last one sent; stopping the watch
 * forgets that position.
 */
#include "core/shell/cursor_watch.h"

#include <algorithm>
#include <cmath>

namespace pimblet::shell {

int CursorWatch::clamp_interval(double ms) {
  // NaN fails this comparison too, so it stops.
  if (!(ms > 0)) return 0;
  return static_cast<int>(
      std::lround(std::clamp(ms, double{kMinIntervalMs}, double{kMaxIntervalMs})));
}

void CursorWatch::set_interval(int interval_ms) {
  interval_ms_ = std::max(0, interval_ms);
  if (!watching()) last_sent_.reset();
}

bool CursorWatch::on_read(CursorPoint p) {
  if (!watching()) return false;
  if (last_sent_ && *last_sent_ == p) return false;
  last_sent_ = p;
  return true;
}

}  // namespace pimblet::shell

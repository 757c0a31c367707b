#pragma once
// The pointer for the pages, in physical pixels: read once, or watched for the companion.
#include <optional>

#include "core/shell/cursor_watch.h"

namespace pimblet::shell {

// Where the pointer is now, or nothing without a pointer device.
std::optional<CursorPoint> cursor_physical_position();

// The companion page hears `cursor:moved` {x, y} when the pointer moved, at most once per
// `interval_ms` (clamped by CursorWatch); 0 stops.
void watch_cursor(int interval_ms);

}  // namespace pimblet::shell

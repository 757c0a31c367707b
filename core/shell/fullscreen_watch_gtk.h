#pragma once
// Tells the companion page whether the active window is fullscreen over the companion's
// monitor (`display:fullscreen` {fullscreen}), on change and once when a watch starts.
namespace pimblet::shell {

// Starts (again: the state is sent once more) or stops the watch for the companion page.
void watch_fullscreen(bool enabled);

}  // namespace pimblet::shell

#pragma once
// Whether a fullscreen window stands in front of the companion, and when to tell the
// companion page. Display-free: the X11 glue reads the window states and geometries and
// asks this what they mean.
#include <optional>
#include <vector>

namespace pimblet::shell {

// A rectangle on the screen in physical pixels (X11 root coordinates).
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The active window as the window manager describes it.
struct FrontWindow {
  bool fullscreen = false;  // _NET_WM_STATE_FULLSCREEN
  bool hidden = false;      // _NET_WM_STATE_HIDDEN (minimised)
  ScreenRect frame;         // where it is, in root coordinates
};

// True when `front` is a shown fullscreen window over a monitor that the companion window
// touches. A fullscreen window covers a monitor when it holds the monitor's centre, so a
// window made fullscreen on one monitor (or across several) counts there and nowhere else,
// and a window that says fullscreen but was left small counts nowhere.
bool fullscreen_over_companion(const std::optional<FrontWindow>& front, const ScreenRect& companion,
                               const std::vector<ScreenRect>& monitors);

class FullscreenWatch {
 public:
  // Starting a watch forgets what was sent, so the page hears the state at once.
  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }

  // A fresh answer: true when it is to be sent (the first one of a watch, then changes).
  bool on_state(bool fullscreen);

 private:
  bool enabled_ = false;
  std::optional<bool> last_sent_;
};

}  // namespace pimblet::shell

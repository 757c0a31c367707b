#include "core/shell/fullscreen_watch.h"

#include <gtest/gtest.h>

namespace pimblet::shell {
namespace {

// Two 1920x1080 monitors side by side, the second one higher up (a staggered layout).
const ScreenRect kLeft{0, 0, 1920, 1080};
const ScreenRect kRight{1920, -200, 1920, 1080};

TEST(FullscreenOverCompanion, DecidesByStateAndByTheMonitorsTheCompanionTouches) {
  const ScreenRect on_left{300, 900, 200, 180};
  const ScreenRect on_right{2500, 700, 200, 180};
  const ScreenRect across_border{1850, 800, 200, 180};
  const ScreenRect off_screen{-5000, -5000, 200, 180};
  FrontWindow left_fullscreen{true, false, kLeft};
  FrontWindow right_fullscreen{true, false, kRight};
  FrontWindow spanning{true, false, {0, -200, 3840, 1280}};
  // Some window managers leave a border or a panel's strip: still over the monitor.
  FrontWindow nearly{true, false, {2, 30, 1916, 1048}};
  FrontWindow small_fullscreen{true, false, {100, 100, 400, 300}};
  FrontWindow maximised{false, false, kLeft};
  FrontWindow minimised{true, true, kLeft};

  struct Case {
    const char* name;
    std::optional<FrontWindow> front;
    ScreenRect companion;
    std::vector<ScreenRect> monitors;
    bool expected;
  } cases[] = {
      {"no active window", std::nullopt, on_left, {kLeft, kRight}, false},
      {"fullscreen on the companion's monitor", left_fullscreen, on_left, {kLeft, kRight}, true},
      {"fullscreen on the other monitor", right_fullscreen, on_left, {kLeft, kRight}, false},
      {"fullscreen on the right, companion there",
       right_fullscreen,
       on_right,
       {kLeft, kRight},
       true},
      {"companion across the border, left fullscreen",
       left_fullscreen,
       across_border,
       {kLeft, kRight},
       true},
      {"companion across the border, right fullscreen",
       right_fullscreen,
       across_border,
       {kLeft, kRight},
       true},
      {"fullscreen across both monitors", spanning, on_right, {kLeft, kRight}, true},
      {"fullscreen less a border", nearly, on_left, {kLeft, kRight}, true},
      {"says fullscreen but left small", small_fullscreen, on_left, {kLeft, kRight}, false},
      {"maximised is not fullscreen", maximised, on_left, {kLeft, kRight}, false},
      {"minimised fullscreen window", minimised, on_left, {kLeft, kRight}, false},
      {"companion on no monitor", left_fullscreen, off_screen, {kLeft, kRight}, false},
      {"no monitors known", left_fullscreen, on_left, {}, false},
      {"single monitor", left_fullscreen, on_left, {kLeft}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fullscreen_over_companion(c.front, c.companion, c.monitors), c.expected) << c.name;
  }
}

TEST(FullscreenWatch, SendsTheFirstAnswerOfEachWatchThenOnlyChanges) {
  FullscreenWatch watch;
  EXPECT_FALSE(watch.on_state(true)) << "nothing is sent before the page asks";
  watch.set_enabled(true);
  EXPECT_TRUE(watch.on_state(false)) << "a watch starts with the state as it is";
  EXPECT_FALSE(watch.on_state(false));
  EXPECT_TRUE(watch.on_state(true));
  EXPECT_FALSE(watch.on_state(true));
  // Asked again (a reloaded page): it hears the state once more.
  watch.set_enabled(true);
  EXPECT_TRUE(watch.on_state(true));
  watch.set_enabled(false);
  EXPECT_FALSE(watch.on_state(false));
}

}  // namespace
}  // namespace pimblet::shell

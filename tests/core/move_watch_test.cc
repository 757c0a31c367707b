#include "core/shell/move_watch.h"

#include <gtest/gtest.h>

namespace pimblet::shell {
namespace {

TEST(MoveWatch, ReportsOnlyPositionsNobodyAskedFor) {
  MoveWatch watch;
  // Before any request, wherever the window manager first puts the window is foreign.
  EXPECT_TRUE(watch.moved_elsewhere({912, 492}));
  EXPECT_FALSE(watch.moved_elsewhere({912, 492}));  // a resize where it stands

  // A walk: requests run ahead of their configure events.
  for (int x = 100; x < 110; ++x) watch.requested({x, 952});
  EXPECT_FALSE(watch.moved_elsewhere({101, 952}));
  EXPECT_FALSE(watch.moved_elsewhere({104, 952}));
  EXPECT_FALSE(watch.moved_elsewhere({104, 952}));
  EXPECT_FALSE(watch.moved_elsewhere({109, 952}));

  // Someone drags it far off-screen: reported once, not again on a resize there.
  EXPECT_TRUE(watch.moved_elsewhere({5000, 5000}));
  EXPECT_FALSE(watch.moved_elsewhere({5000, 5000}));

  // An old request that was passed by is no longer ours.
  EXPECT_TRUE(watch.moved_elsewhere({101, 952}));

  // The page brings it back.
  watch.requested({1792, 952});
  EXPECT_FALSE(watch.moved_elsewhere({1792, 952}));
}

TEST(MoveWatch, ForgetsRequestsBeyondTheNewestFew) {
  MoveWatch watch;
  for (int x = 0; x < 100; ++x) watch.requested({x, 0});
  EXPECT_FALSE(watch.moved_elsewhere({99, 0}));
  EXPECT_TRUE(watch.moved_elsewhere({0, 0}));
}

}  // namespace
}  // namespace pimblet::shell

#include "core/shell/cursor_watch.h"

#include <gtest/gtest.h>

namespace pimblet::shell {
namespace {

TEST(CursorWatch, ClampsTheIntervalAndTakesZeroAsStop) {
  struct Case {
    double in;
    int out;
  };
  for (auto [in, out] : {Case{0, 0}, Case{-5, 0}, Case{1, 16}, Case{16, 16}, Case{33, 33},
                         Case{120.4, 120}, Case{1000, 1000}, Case{60000, 1000}}) {
    EXPECT_EQ(CursorWatch::clamp_interval(in), out) << in;
  }
}

TEST(CursorWatch, SendsAPositionOnlyWhenItChanged) {
  CursorWatch watch;
  // Not watching: nothing is sent.
  EXPECT_FALSE(watch.on_read({1, 1}));
  watch.set_interval(120);
  // The watch starts with where the cursor is.
  EXPECT_TRUE(watch.on_read({10, 10}));
  EXPECT_FALSE(watch.on_read({10, 10}));
  EXPECT_TRUE(watch.on_read({11, 10}));
  // Back where it was before is a change too.
  EXPECT_TRUE(watch.on_read({10, 10}));
}

TEST(CursorWatch, ANewIntervalKeepsWhatWasSentAFreshWatchReportsAgain) {
  CursorWatch watch;
  watch.set_interval(120);
  EXPECT_TRUE(watch.on_read({5, 5}));
  watch.set_interval(16);  // a drag began
  EXPECT_EQ(watch.interval_ms(), 16);
  EXPECT_FALSE(watch.on_read({5, 5}));

  watch.set_interval(0);
  EXPECT_FALSE(watch.watching());
  EXPECT_FALSE(watch.on_read({6, 6}));
  watch.set_interval(120);
  EXPECT_TRUE(watch.on_read({5, 5}));
}

}  // namespace
}  // namespace pimblet::shell

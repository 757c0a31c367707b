#include "core/shell/reload_budget.h"

#include <gtest/gtest.h>

namespace pimblet::shell {
namespace {

using namespace std::chrono_literals;

TEST(ReloadBudget, AllowsThreeReloadsInAnySixtySecondsThenGivesUpForGood) {
  const ReloadBudget::Clock::time_point t0{};
  struct Step {
    std::chrono::milliseconds at;
    bool allowed;
  };
  // Crashes spread out enough stay within budget: the window slides.
  ReloadBudget spread;
  for (const Step& step : {Step{0ms, true}, Step{20s, true}, Step{40s, true},
                           Step{60s, true},           // the one at 0 s has left the window
                           Step{79'999ms, false}}) {  // 20, 40 and 60 s are still in it
    SCOPED_TRACE(step.at.count());
    EXPECT_EQ(spread.spend(t0 + step.at), step.allowed);
  }
  EXPECT_TRUE(spread.exhausted());
  // Once refused, the page is not loaded again however long it has been.
  EXPECT_FALSE(spread.spend(t0 + 1h));

  // A quick succession: three reloads, the fourth crash gives up.
  ReloadBudget burst;
  EXPECT_TRUE(burst.spend(t0));
  EXPECT_TRUE(burst.spend(t0 + 1s));
  EXPECT_TRUE(burst.spend(t0 + 2s));
  EXPECT_FALSE(burst.exhausted());
  EXPECT_FALSE(burst.spend(t0 + 3s));
  EXPECT_TRUE(burst.exhausted());
}

}  // namespace
}  // namespace pimblet::shell

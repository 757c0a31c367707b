// Where a bubble's body, text and buttons go: the paint and the hit test both read this.
#include "core/shell/bubble_layout.h"

#include <gtest/gtest.h>

namespace pimblet::shell {
namespace {

BubbleDraw bubble(std::vector<BubbleAction> actions = {}) {
  BubbleDraw b;
  b.x = 10;
  b.y = 0;
  b.width = 240;
  b.height = 148;
  b.tail_x = 74;
  b.text = "Time for a glass of water";
  b.actions = std::move(actions);
  return b;
}

const std::vector<BubbleAction> kThree{{"done", "Done"}, {"snooze", "Snooze"}, {"skip", "Skip"}};

TEST(BubbleLayout, TheBodySitsAboveTheTailAndGrowsUpwardForButtons) {
  auto plain = layout_bubble(bubble(), 1, {});
  auto with = layout_bubble(bubble(kThree), 1, {30, 48, 28});
  const double body_bottom = 148 - kBubbleTailSpace;
  EXPECT_DOUBLE_EQ(plain.body.y + plain.body.height, body_bottom);
  EXPECT_DOUBLE_EQ(with.body.y + with.body.height, body_bottom);
  EXPECT_DOUBLE_EQ(with.body.height - plain.body.height, kActionRowGap + kButtonHeight);
  EXPECT_TRUE(plain.buttons.empty());
  // Two lines of text push the body (and its buttons) up by one line.
  auto two = layout_bubble(bubble(kThree), 2, {30, 48, 28});
  EXPECT_DOUBLE_EQ(with.body.y - two.body.y, two.line_slot);
  EXPECT_DOUBLE_EQ(two.buttons[0].y, with.buttons[0].y);
}

TEST(BubbleLayout, ButtonsRunLeftToRightInsideTheBodyAndAreHitTested) {
  auto l = layout_bubble(bubble(kThree), 1, {30, 48, 28});
  ASSERT_EQ(l.buttons.size(), 3u);
  EXPECT_DOUBLE_EQ(l.buttons[0].x, 10 + kBubbleBorder + kBubblePadX);
  EXPECT_DOUBLE_EQ(l.buttons[0].width, 30 + 2 * kButtonPadX);
  EXPECT_DOUBLE_EQ(l.buttons[1].x, l.buttons[0].x + l.buttons[0].width + kButtonGap);
  const auto& last = l.buttons[2];
  EXPECT_LE(last.x + last.width, l.body.x + l.body.width);
  EXPECT_GE(last.y, l.text_top + l.line_slot);
  EXPECT_LE(last.y + last.height, l.body.y + l.body.height);

  const auto b = bubble(kThree);
  const auto& snooze = l.buttons[1];
  struct Case {
    double x, y;
    std::optional<std::string> action;
  };
  const Case cases[] = {
      {snooze.x + 1, snooze.y + 1, "snooze"},
      {snooze.x + snooze.width - 0.5, snooze.y + snooze.height - 0.5, "snooze"},
      {snooze.x - kButtonGap / 2, snooze.y + 5, std::nullopt},  // between two buttons
      {last.x + 5, last.y + 5, "skip"},
      {l.buttons[0].x + 5, l.text_top + 2, std::nullopt},      // on the text
      {snooze.x + 5, snooze.y + snooze.height, std::nullopt},  // just below
  };
  for (const auto& c : cases) {
    EXPECT_EQ(action_at(b, l, c.x, c.y), c.action) << c.x << "," << c.y;
  }
}

TEST(BubbleLayout, LabelsTooWideForTheBodyShareItsWidth) {
  auto l = layout_bubble(bubble(kThree), 1, {200, 200, 200});
  ASSERT_EQ(l.buttons.size(), 3u);
  const auto& last = l.buttons[2];
  EXPECT_NEAR(last.x + last.width, 10 + 240 - kBubbleBorder - kBubblePadX, 1e-9);
  EXPECT_DOUBLE_EQ(l.buttons[0].width, l.buttons[2].width);
}

}  // namespace
}  // namespace pimblet::shell

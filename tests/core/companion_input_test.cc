// The companion window's input: which part of it takes the pointer, and one press from
// button down to release as its page hears of it.
#include <gtest/gtest.h>

#include "core/shell/input_shape.h"
#include "core/shell/pointer_press.h"

namespace pimblet::shell {
namespace {

TEST(InputShape, FollowsTheHitboxAndButtonsUnlessTheWindowIgnoresThePointer) {
  const HitboxDraw box{10.25, 20, 50.5, 99.9};
  const std::vector<HitboxDraw> buttons{{14.5, 60, 40, 24}, {60.5, 60, 50.25, 24}};
  using Rects = std::vector<ShapeRect>;
  struct Case {
    const char* what;
    InputShape shape;
    std::optional<Rects> rects;
  };
  const Case cases[] = {
      {"no hitbox ever sent: the whole window", {false, false, std::nullopt, {}}, std::nullopt},
      {"ignoring the pointer: nothing", {true, false, std::nullopt, {}}, Rects{}},
      {"the hitbox, widened to whole pixels", {false, true, box, {}}, Rects{{10, 20, 51, 100}}},
      {"ignoring wins over the hitbox", {true, true, box, buttons}, Rects{}},
      {"a null hitbox: nothing", {false, true, std::nullopt, {}}, Rects{}},
      {"an empty hitbox: nothing", {false, true, HitboxDraw{5, 5, 0, 40}, {}}, Rects{}},
      {"left of and above the window",
       {false, true, HitboxDraw{-3.5, -2, 10, 4}, {}},
       Rects{{-4, -2, 11, 4}}},
      {"the bubble's buttons beside the hitbox",
       {false, true, box, buttons},
       Rects{{10, 20, 51, 100}, {14, 60, 41, 24}, {60, 60, 51, 24}}},
      {"buttons while the character takes no input",
       {false, true, std::nullopt, buttons},
       Rects{{14, 60, 41, 24}, {60, 60, 51, 24}}},
  };
  for (const auto& c : cases) EXPECT_EQ(input_rects(c.shape), c.rects) << c.what;
}

std::string seen(const std::optional<PointerEvent>& event) {
  return event ? event->name + " " + event->payload.dump() : "-";
}

TEST(PressTracker, OnePressFromDownToUp) {
  PressTracker t;
  EXPECT_EQ(seen(t.motion(5, 5)), "-");  // not held: the page has its cursor watch
  EXPECT_EQ(seen(t.release(1, 5, 5)), "-");
  EXPECT_EQ(seen(t.press(4, 5, 5)), "-");  // the wheel
  EXPECT_EQ(seen(t.press(3, 100, 200)), R"(pointer:press {"button":2,"x":100.0,"y":200.0})");
  EXPECT_EQ(seen(t.press(1, 101, 200)), "-");  // part of the held press
  EXPECT_EQ(seen(t.motion(100, 200)), "-");    // where it was
  EXPECT_EQ(seen(t.motion(120.5, 180)), R"(pointer:motion {"x":120.5,"y":180.0})");
  EXPECT_EQ(seen(t.release(1, 120, 180)), "-");  // not the held button
  EXPECT_EQ(seen(t.release(3, 121, 181)),
            R"(pointer:release {"x":121.0,"y":181.0,"cancelled":false})");
  EXPECT_FALSE(t.held());
  EXPECT_EQ(seen(t.cancel()), "-");

  // Broken off: released where the pointer was last seen, cancelled, and only once.
  EXPECT_EQ(seen(t.press(8, 10, 10)), R"(pointer:press {"button":3,"x":10.0,"y":10.0})");
  EXPECT_EQ(seen(t.motion(12, 14)), R"(pointer:motion {"x":12.0,"y":14.0})");
  EXPECT_EQ(seen(t.cancel()), R"(pointer:release {"x":12.0,"y":14.0,"cancelled":true})");
  EXPECT_EQ(seen(t.release(8, 12, 14)), "-");
  EXPECT_EQ(seen(t.press(2, 1, 1)), R"(pointer:press {"button":1,"x":1.0,"y":1.0})");
}

}  // namespace
}  // namespace pimblet::shell

#include "core/shell/draw_list.h"

#include <gtest/gtest.h>

namespace pimblet::shell {
namespace {

Json entry() {
  return Json{{"frame", "pimblet://localhost/characters/ombrin/idle/001.png"},
              {"x", 0},
              {"y", 116},
              {"width", 128},
              {"height", 128},
              {"mirrored", true},
              {"opacity", 0.5},
              {"clip", false},
              {"offset", 0},
              {"tilt", 0}};
}

TEST(DrawList, ReadsEntriesInOrder) {
  Json partner = entry();
  partner["frame"] = "asset://localhost/home/u/avatars/cat/idle.png?v=3";
  partner["clip"] = true;
  partner["offset"] = -0.25;
  partner["tilt"] = 8;
  auto list = parse_draw_list(Json{{"characters", Json::array({partner, entry()})}});
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list.value().size(), 2u);
  const auto& first = list.value()[0];
  EXPECT_EQ(first.frame, "asset://localhost/home/u/avatars/cat/idle.png?v=3");
  EXPECT_TRUE(first.clip);
  EXPECT_DOUBLE_EQ(first.offset, -0.25);
  EXPECT_DOUBLE_EQ(first.tilt, 8);
  const auto& main = list.value()[1];
  EXPECT_DOUBLE_EQ(main.y, 116);
  EXPECT_TRUE(main.mirrored);
  EXPECT_DOUBLE_EQ(main.opacity, 0.5);
  EXPECT_TRUE(parse_draw_list(Json{{"characters", Json::array()}}).value().empty());
}

TEST(DrawList, RefusesBadEntries) {
  struct Case {
    const char* key;
    Json value;  // null removes the key
    const char* message;
  };
  const Case cases[] = {
      {"width", 0, "characters[0]: width must be more than 0 and at most 4096, got 0"},
      {"height", 4097, "characters[0]: height must be more than 0 and at most 4096, got 4097"},
      {"width", -3.5, "characters[0]: width must be more than 0 and at most 4096, got -3.5"},
      {"opacity", 1.5, "characters[0]: opacity must be between 0 and 1, got 1.5"},
      {"opacity", -0.1, "characters[0]: opacity must be between 0 and 1, got -0.1"},
      // A page's NaN or Infinity arrives as null in JSON.
      {"x", nullptr,
       "characters[0]: invalid args `x` for command `window|draw_characters`: command "
       "window|draw_characters missing required key x"},
      {"mirrored", "yes",
       "characters[0]: invalid args `mirrored` for command `window|draw_characters`: expected a "
       "boolean, got string"},
      {"frame", "", "characters[0]: frame must not be empty"},
  };
  for (const auto& c : cases) {
    Json e = entry();
    if (c.value.is_null()) {
      e[c.key] = nullptr;
    } else {
      e[c.key] = c.value;
    }
    auto list = parse_draw_list(Json{{"characters", Json::array({e})}});
    ASSERT_FALSE(list) << c.key;
    EXPECT_EQ(list.error(), c.message);
  }
  Json extra = entry();
  extra["scale"] = 2;
  EXPECT_NE(parse_draw_list(Json{{"characters", Json::array({extra})}})
                .error()
                .find("does not take key scale"),
            std::string::npos);
  auto three = parse_draw_list(Json{{"characters", Json::array({entry(), entry(), entry()})}});
  EXPECT_EQ(three.error(), "at most 2 characters can be drawn, got 3");
  auto not_object = parse_draw_list(Json{{"characters", Json::array({42})}});
  EXPECT_NE(not_object.error().find("characters[0]: "), std::string::npos);
}

Json bubble() {
  return Json{{"x", 0},        {"y", 0},      {"width", 240},
              {"height", 116}, {"tailX", 64}, {"text", "Time for a glass of water"}};
}

TEST(DrawList, ReadsTheBubbleAndTheWindowSize) {
  auto full = parse_draw_request(Json{{"characters", Json::array({entry()})},
                                      {"bubble", bubble()},
                                      {"windowWidth", 240},
                                      {"windowHeight", 244}});
  ASSERT_TRUE(full) << full.error();
  ASSERT_TRUE(full.value().bubble);
  const auto& b = *full.value().bubble;
  EXPECT_DOUBLE_EQ(b.width, 240);
  EXPECT_DOUBLE_EQ(b.height, 116);
  EXPECT_DOUBLE_EQ(b.tail_x, 64);
  EXPECT_EQ(b.text, "Time for a glass of water");
  EXPECT_EQ(full.value().characters.size(), 1u);
  EXPECT_EQ(full.value().window_width, 240);
  EXPECT_EQ(full.value().window_height, 244);

  // Both are optional; a null bubble is no bubble.
  auto bare = parse_draw_request(Json{{"characters", Json::array()}, {"bubble", nullptr}});
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare.value().bubble);
  EXPECT_FALSE(bare.value().window_width);
}

TEST(DrawList, RefusesABadBubbleOrWindowSize) {
  struct Case {
    const char* key;
    Json value;  // set on the bubble, or on the call for windowWidth/windowHeight
    const char* message;
  };
  const Case cases[] = {
      {"width", 0, "bubble: width must be more than 0 and at most 4096, got 0"},
      {"height", 5000, "bubble: height must be more than 0 and at most 4096, got 5000"},
      {"tailX", 1e300, "bubble: tailX must be a finite number between -4096 and 4096, got 1e+300"},
      {"x", nullptr,
       "bubble: invalid args `x` for command `window|draw_characters`: command "
       "window|draw_characters missing required key x"},
      {"text", 7,
       "bubble: invalid args `text` for command `window|draw_characters`: expected a string, "
       "got number"},
      {"text", std::string(4097, 'a'), "bubble: text must be at most 4096 bytes, got 4097"},
      {"windowWidth", 0, "windowWidth must be a whole number from 1 to 4096, got 0"},
      {"windowWidth", 240.5, "windowWidth must be a whole number from 1 to 4096, got 240.5"},
      {"windowHeight", 9000, "windowHeight must be a whole number from 1 to 4096, got 9000"},
  };
  for (const auto& c : cases) {
    Json args{{"characters", Json::array()}, {"windowWidth", 240}, {"windowHeight", 244}};
    Json b = bubble();
    std::string key = c.key;
    if (key.rfind("window", 0) == 0) {
      args[key] = c.value;
    } else {
      b[key] = c.value;
    }
    args["bubble"] = b;
    auto list = parse_draw_request(args);
    ASSERT_FALSE(list) << c.key;
    EXPECT_EQ(list.error(), c.message);
  }
  EXPECT_EQ(parse_draw_request(Json{{"characters", Json::array()}, {"windowWidth", 240}}).error(),
            "windowWidth and windowHeight go together");
  EXPECT_NE(parse_draw_request(Json{{"characters", Json::array()}, {"bubble", "hi"}})
                .error()
                .find("expected an object"),
            std::string::npos);
  Json extra = bubble();
  extra["colour"] = "red";
  EXPECT_NE(parse_draw_request(Json{{"characters", Json::array()}, {"bubble", extra}})
                .error()
                .find("bubble: invalid args `colour`"),
            std::string::npos);
}

Json action(const char* id, const char* label) { return Json{{"id", id}, {"label", label}}; }

TEST(DrawList, ReadsTheBubblesActionsAndRefusesBadOnes) {
  Json b = bubble();
  b["actions"] = Json::array({action("done", "Done"), action("snooze", "Snooze")});
  auto with = parse_draw_request(Json{{"characters", Json::array()}, {"bubble", b}});
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(with.value().bubble->actions,
            (std::vector<BubbleAction>{{"done", "Done"}, {"snooze", "Snooze"}}));

  struct Case {
    Json actions;
    const char* message;
  };
  const Case cases[] = {
      {Json::array({action("a", "A"), action("b", "B"), action("c", "C"), action("d", "D")}),
       "bubble: at most 3 actions, got 4"},
      {Json::array({action("Done!", "Done")}),
       "bubble: actions[0]: id must be 1 to 32 of a-z and '-', got \"Done!\""},
      {Json::array({action("done", "")}), "bubble: actions[0]: label must be 1 to 64 bytes, got 0"},
      {Json::array({action("done", "Done"), action("done", "Again")}),
       "bubble: actions[1]: id \"done\" is given twice"},
  };
  for (const auto& c : cases) {
    b["actions"] = c.actions;
    auto list = parse_draw_request(Json{{"characters", Json::array()}, {"bubble", b}});
    ASSERT_FALSE(list) << c.message;
    EXPECT_EQ(list.error(), c.message);
  }
  b["actions"] = Json::array({Json{{"id", "done"}}});
  EXPECT_NE(parse_draw_request(Json{{"characters", Json::array()}, {"bubble", b}})
                .error()
                .find("bubble: actions[0]: invalid args `label`"),
            std::string::npos);
}

TEST(DrawList, ReadsTheHitboxAndTellsAnAbsentOneFromNull) {
  Json box{{"x", 30.5}, {"y", 120}, {"width", 64}, {"height", 0}};
  auto given = parse_draw_request(Json{{"characters", Json::array()}, {"hitbox", box}});
  ASSERT_TRUE(given) << given.error();
  EXPECT_TRUE(given.value().hitbox_given);
  ASSERT_TRUE(given.value().hitbox);
  EXPECT_DOUBLE_EQ(given.value().hitbox->x, 30.5);
  EXPECT_DOUBLE_EQ(given.value().hitbox->width, 64);
  auto none = parse_draw_request(Json{{"characters", Json::array()}, {"hitbox", nullptr}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none.value().hitbox_given);
  EXPECT_FALSE(none.value().hitbox);
  auto absent = parse_draw_request(Json{{"characters", Json::array()}});
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_FALSE(absent.value().hitbox_given);

  struct Case {
    const char* key;
    Json value;
    const char* message;
  };
  const Case cases[] = {
      {"width", -1, "hitbox: width must be from 0 to 4096, got -1"},
      {"height", 4097, "hitbox: height must be from 0 to 4096, got 4097"},
      {"x", 1e300, "hitbox: x must be a finite number between -4096 and 4096, got 1e+300"},
      {"y", "top",
       "hitbox: invalid args `y` for command `window|draw_characters`: expected a number, got "
       "string"},
      {"depth", 1,
       "hitbox: invalid args `depth` for command `window|draw_characters`: command "
       "window|draw_characters does not take key depth"},
  };
  for (const auto& c : cases) {
    Json bad = box;
    bad[c.key] = c.value;
    auto list = parse_draw_request(Json{{"characters", Json::array()}, {"hitbox", bad}});
    ASSERT_FALSE(list) << c.key;
    EXPECT_EQ(list.error(), c.message);
  }
}

TEST(DrawList, ResolvesFrameUrlsToTheirPacks) {
  std::vector<std::filesystem::path> roots = {"/d/avatars", "/d/avatar-poses"};
  auto app = resolve_frame_url("pimblet://localhost/characters/ombrin/idle/001.png", roots);
  ASSERT_TRUE(app);
  EXPECT_EQ(app.value().origin, FrameOrigin::App);
  EXPECT_EQ(app.value().path, "/characters/ombrin/idle/001.png");
  EXPECT_EQ(app.value().pack, "/characters/ombrin");

  auto user = resolve_frame_url("asset://localhost/d/avatars/my%20cat/poses/sit.png?v=12", roots);
  ASSERT_TRUE(user);
  EXPECT_EQ(user.value().origin, FrameOrigin::UserFile);
  EXPECT_EQ(user.value().path, "/d/avatars/my%20cat/poses/sit.png");
  EXPECT_EQ(user.value().pack, "/d/avatars/my cat?v=12");

  auto poses = resolve_frame_url("asset://localhost/d/avatar-poses/ombrin/a.png", roots);
  EXPECT_EQ(poses.value().pack, "/d/avatar-poses/ombrin");

  for (const char* bad : {"https://example.com/a.png", "file:///etc/passwd", "/characters/x.png",
                          "pimblet://localhost/../secret", "pimblet://elsewhere/a.png"}) {
    EXPECT_FALSE(resolve_frame_url(bad, roots)) << bad;
  }
}

}  // namespace
}  // namespace pimblet::shell

#include "core/shell/message_parts.h"

#include <gtest/gtest.h>

namespace pimblet::shell {
namespace {

using State = MessageParts::State;

TEST(MessageParts, PutsEachPagesPartsBackTogetherInOrder) {
  MessageParts parts;
  // Two pages at once, each with its own message.
  EXPECT_EQ(parts.add("settings", {7, 0, 3}, R"({"cmd":"save",)").state, State::Incomplete);
  EXPECT_EQ(parts.add("companion", {1, 0, 2}, R"({"cmd":)").state, State::Incomplete);
  EXPECT_EQ(parts.add("settings", {7, 1, 3}, R"("args":{"id":)").state, State::Incomplete);
  auto companion = parts.add("companion", {1, 1, 2}, R"("app_info"})");
  EXPECT_EQ(companion.state, State::Complete);
  EXPECT_EQ(companion.text, R"({"cmd":"app_info"})");
  auto settings = parts.add("settings", {7, 2, 3}, R"("a"}})");
  EXPECT_EQ(settings.state, State::Complete);
  EXPECT_EQ(settings.text, R"({"cmd":"save","args":{"id":"a"}})");
  EXPECT_EQ(parts.pending("settings"), 0u);

  // A single part is a whole message.
  auto one = parts.add("settings", {8, 0, 1}, "{}");
  EXPECT_EQ(one.state, State::Complete);
  EXPECT_EQ(one.text, "{}");

  // A page that went away mid-message: its next first part starts afresh.
  parts.add("settings", {9, 0, 3}, "stale");
  auto fresh = parts.add("settings", {10, 0, 1}, "new");
  EXPECT_EQ(fresh.text, "new");
}

TEST(MessageParts, RefusesPartsOutOfOrderOrMalformedAndDropsTheMessage) {
  struct Case {
    const char* what;
    PartHeader second;
    const char* says;
  } cases[] = {
      {"skipped part", {1, 2, 3}, "arrived out of order"},
      {"first part again", {1, 0, 3}, ""},  // starts the message afresh
      {"another message's part", {2, 1, 3}, "arrived out of order"},
      {"count changed", {1, 1, 4}, "arrived out of order"},
      {"index not whole", {1, 1.5, 3}, "whole numbers"},
      {"index past count", {1, 3, 3}, "whole numbers"},
      {"no count", {1, 1, 0}, "whole numbers"},
      {"negative index", {1, -1, 3}, "whole numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MessageParts parts;
    ASSERT_EQ(parts.add("settings", {1, 0, 3}, "{").state, State::Incomplete);
    auto step = parts.add("settings", c.second, "x");
    if (*c.says == '\0') {
      EXPECT_EQ(step.state, State::Incomplete);
      EXPECT_EQ(parts.pending("settings"), 1u);
      continue;
    }
    EXPECT_EQ(step.state, State::Refused);
    EXPECT_NE(step.text.find(c.says), std::string::npos) << step.text;
    EXPECT_EQ(parts.pending("settings"), 0u);
    // What came before is gone: the next part of the old message is refused too.
    EXPECT_EQ(parts.add("settings", {1, 1, 3}, "x").state, State::Refused);
  }
  // A part that does not start a message, with nothing started.
  MessageParts parts;
  EXPECT_EQ(parts.add("settings", {1, 1, 2}, "x").state, State::Refused);
}

TEST(MessageParts, RefusesAMessageAsSoonAsItsPartsPassTheCap) {
  MessageParts parts(10);
  EXPECT_EQ(parts.add("settings", {1, 0, 3}, "12345").state, State::Incomplete);
  EXPECT_EQ(parts.add("settings", {1, 1, 3}, "12345").state, State::Incomplete);
  auto over = parts.add("settings", {1, 2, 3}, "1");
  EXPECT_EQ(over.state, State::Refused);
  EXPECT_EQ(over.text, "a command message may be at most 10 bytes");
  EXPECT_EQ(parts.pending("settings"), 0u);

  MessageParts real;
  EXPECT_EQ(real.add("settings", {1, 0, 2}, std::string(kMaxMessageBytes, ' ')).state,
            State::Incomplete);
  auto refused = real.add("settings", {1, 1, 2}, " ");
  EXPECT_EQ(refused.state, State::Refused);
  EXPECT_EQ(refused.text, "a command message may be at most 80 MB");
}

}  // namespace
}  // namespace pimblet::shell

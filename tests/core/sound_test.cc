// The companion's sounds through GStreamer: arguments checked, the built-in chime played
// to its end from the program's bundle, and a sound that cannot play logged once by name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/shell/log.h"
#include "core/shell/permissions.h"
#include "core/sound/sound_player.h"
#include "loopback_http.h"
#include "test_dir.h"
#include "tests/core/test_support.h"

namespace pimblet::sound {
namespace {

namespace fs = std::filesystem;
using shell::Json;

class Sounds : public ::testing::Test {
 protected:
  void SetUp() override { log::init(dir.path() / "logs", log::Level::Warn); }
  void TearDown() override { log::shutdown(); }

  std::shared_ptr<testing::CapturedReply> call(const std::shared_ptr<SoundPlayer>& player,
                                               const Json& args) {
    shell::CommandTable table;
    register_sound_commands(table, player);
    auto reply = std::make_shared<testing::CapturedReply>();
    shell::dispatch(table, shell::page_permissions(table.names()), {"companion"}, "play_sound",
                    args, reply);
    return reply;
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    std::istringstream in(testing::read_file(dir.path() / "logs" / "Pimblet.log"));
    for (std::string line; std::getline(in, line);) {
      if (line.find("[WARN] ") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  pimblet::testing::TempDir dir;
};

TEST_F(Sounds, RefusesAnUnknownNameOrAVolumeOutOfRange) {
  auto player = std::make_shared<SoundPlayer>(PlayerOptions{kSoundsUri, "fakesink"});
  struct Case {
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {{{"name", "boing"}, {"volume", 0.5}},
       "play_sound: name must be \"chime\" or \"alert\", got \"boing\""},
      {{{"name", "../chime"}, {"volume", 0.5}},
       "play_sound: name must be \"chime\" or \"alert\", got \"../chime\""},
      {{{"name", "chime"}, {"volume", 1.5}}, "play_sound: volume must be from 0 to 1, got 1.5"},
      {{{"name", "alert"}, {"volume", -0.1}}, "play_sound: volume must be from 0 to 1, got -0.1"},
      {{{"name", "chime"}, {"volume", "loud"}},
       "invalid args `volume` for command `play_sound`: expected a number, got string"},
      {{{"name", "chime"}},
       "invalid args `volume` for command `play_sound`: command play_sound "
       "missing required key volume"},
  };
  for (const auto& c : cases) {
    auto reply = call(player, c.args);
    ASSERT_TRUE(reply->settled()) << c.args.dump();
    EXPECT_EQ(reply->error.value_or("(resolved)"), c.error) << c.args.dump();
  }
  EXPECT_EQ(player->playing(), 0u);
}

TEST_F(Sounds, PlaysTheBuiltInChimeToItsEnd) {
  auto player = std::make_shared<SoundPlayer>(PlayerOptions{kSoundsUri, "fakesink"});
  std::optional<PlayEnd> end;
  player->play({"chime", 0.4}, [&](const PlayEnd& e) { end = e; });
  EXPECT_EQ(player->playing(), 1u);
  ASSERT_TRUE(testing::spin_until([&] { return end.has_value(); }));
  EXPECT_TRUE(end->played) << end->error;
  EXPECT_EQ(player->playing(), 0u);
  // Through the command: resolves null at once, and plays.
  auto reply = call(player, {{"name", "alert"}, {"volume", 1}});
  ASSERT_TRUE(reply->value) << reply->error.value_or("");
  EXPECT_TRUE(reply->value->is_null());
  EXPECT_EQ(player->playing(), 1u);
  ASSERT_TRUE(testing::spin_until([&] { return player->playing() == 0; }));
  EXPECT_TRUE(warnings().empty()) << warnings().front();
}

TEST_F(Sounds, ASoundThatCannotPlayIsLoggedOnceByNameAndStillResolves) {
  // chime.wav is not audio; alert.wav is missing.
  fs::create_directories(dir.path() / "sounds");
  std::ofstream(dir.path() / "sounds" / "chime.wav") << "RIFF, but nothing like a wave file";
  auto player = std::make_shared<SoundPlayer>(
      PlayerOptions{"file://" + (dir.path() / "sounds").string() + "/", "fakesink"});
  for (int round = 0; round < 2; ++round) {
    for (const char* name : {"chime", "alert"}) {
      std::optional<PlayEnd> end;
      player->play({name, 1}, [&](const PlayEnd& e) { end = e; });
      ASSERT_TRUE(testing::spin_until([&] { return end.has_value(); })) << name;
      EXPECT_FALSE(end->played) << name;
      EXPECT_FALSE(end->error.empty()) << name;
    }
    auto reply = call(player, {{"name", "chime"}, {"volume", 0.2}});
    EXPECT_TRUE(reply->value && reply->value->is_null()) << reply->error.value_or("");
    ASSERT_TRUE(testing::spin_until([&] { return player->playing() == 0; }));
  }
  auto lines = warnings();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[SOUND] Cannot play the chime sound: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[SOUND] Cannot play the alert sound: "), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace pimblet::sound

// The application commands as the pages reach them: through the one command table and
// the permission set, with asynchronous commands settled from the main context.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/activity/activity_commands.h"
#include "core/commands/app_commands.h"
#include "core/commands/avatars/avatar_commands.h"
#include "core/commands/input_idle.h"
#include "core/commands/update_check.h"
#include "core/shell/permissions.h"
#include "loopback_http.h"
#include "test_dir.h"
#include "tests/core/test_support.h"

namespace pimblet::commands {
namespace {

namespace fs = std::filesystem;
using pimblet::testing::spin_until;
using shell::Json;

const std::string kPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
    "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

using Captured = testing::CapturedReply;

std::string read(const fs::path& file) { return testing::read_file(file); }

class CommandSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    // A launcher that records its arguments, one per line, then exits.
    launcher = dir.path() / "launcher.sh";
    std::ofstream(launcher) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                            << (dir.path() / "launched.txt").string() << "\n";
    fs::permissions(launcher, fs::perms::owner_all);

    register_app_commands(table, {[this]() -> Status {
                            ++settings_opened;
                            return settings_fail ? Status::fail("no display") : ok_status();
                          }});
    register_update_commands(table, server.url("/pimblet?version"), launcher.string());
    // No front-window source: the answers a desktop without one gets.
    activity::register_activity_commands(table, {});
    register_input_idle_command(table, [this] { return input_idle_ms; });
    avatars::AvatarStore store{dir.path() / "data", [this](std::string_view) {
                                 worker_threads.push_back(std::this_thread::get_id());
                                 return ok_status();
                               }};
    avatars::register_avatar_commands(table, store);
    permissions = shell::page_permissions(table.names());
  }

  std::shared_ptr<Captured> call(const std::string& name, const Json& args = Json::object()) {
    auto reply = std::make_shared<Captured>();
    shell::dispatch(table, permissions, {"settings"}, name, args, reply);
    EXPECT_TRUE(spin_until([&] { return reply->settled(); })) << name;
    return reply;
  }

  pimblet::testing::TempDir dir;
  pimblet::testing::AnsweringServer server;
  fs::path launcher;
  shell::CommandTable table;
  shell::Permissions permissions;
  int settings_opened = 0;
  bool settings_fail = false;
  std::vector<std::thread::id> worker_threads;
  std::optional<std::uint64_t> input_idle_ms;
};

TEST_F(CommandSurface, EveryApplicationCommandIsRegistered) {
  EXPECT_EQ(table.names(),
            (std::vector<std::string>{"app_info", "check_for_update", "delete_avatar_poses",
                                      "delete_user_avatar", "get_active_window",
                                      "get_activity_apps", "input_idle_seconds",
                                      "list_avatar_poses", "list_user_avatars", "open_project_page",
                                      "open_settings", "save_avatar_poses", "save_user_avatar"}));
}

TEST_F(CommandSurface, SmallCommandsAnswerWithTheirShapes) {
  EXPECT_EQ(call("app_info")->value->dump(), R"({"version":"1.3.7","platform":"linux"})");
  EXPECT_EQ(call("app_info")->value->dump(), R"({"version":"1.3.7","platform":"linux"})");

  for (const Json& args :
       {Json{{"shareTitles", true}, {"userBlocklist", Json::array()}},
        Json{{"shareTitles", false}, {"userBlocklist", {"app:firefox", "bank"}}}}) {
    EXPECT_EQ(call("get_active_window", args)->value->dump(), R"({"status":"unavailable"})");
  }
  EXPECT_EQ(*call("get_active_window", {{"shareTitles", true}, {"userBlocklist", {1}}})->error,
            "invalid args `userBlocklist` for command `get_active_window`: expected an array of "
            "strings");
  EXPECT_NE(call("get_active_window", {{"shareTitles", true}})
                ->error->find("missing required key userBlocklist"),
            std::string::npos);
  EXPECT_EQ(call("get_activity_apps")->value->dump(), "[]");

  EXPECT_EQ(call("open_settings")->value, Json(nullptr));
  settings_fail = true;
  EXPECT_EQ(*call("open_settings")->error, "no display");
  EXPECT_EQ(settings_opened, 2);
}

TEST_F(CommandSurface, InputIdleSecondsAnswersSecondsOrNullWithoutTheExtension) {
  for (auto [ms, answer] : std::vector<std::pair<std::optional<std::uint64_t>, std::string>>{
           {1500, "1.5"}, {0, "0.0"}, {86'400'000, "86400.0"}, {std::nullopt, "null"}}) {
    input_idle_ms = ms;
    EXPECT_EQ(call("input_idle_seconds")->value->dump(), answer);
  }
  EXPECT_NE(call("input_idle_seconds", {{"since", 1}})->error->find("since"), std::string::npos);
}

TEST_F(CommandSurface, CheckForUpdateAsksTheEndpoint) {
  server.answers["/pimblet"] = {200, R"({"version":"1.4.0"})"};
  EXPECT_EQ(call("check_for_update")->value, Json(true));
  server.answers["/pimblet"] = {200, R"({"version":"1.3.7"})"};
  EXPECT_EQ(call("check_for_update")->value, Json(false));
  server.answers.clear();
  EXPECT_EQ(*call("check_for_update")->error, "HTTP 404 Not Found");
}

TEST_F(CommandSurface, OpenProjectPageStartsTheLauncherWithTheUrlAlone) {
  for (bool update : {false, true}) {
    fs::remove(dir.path() / "launched.txt");
    EXPECT_EQ(call("open_project_page", {{"update", update}})->value, Json(nullptr));
    ASSERT_TRUE(spin_until([&] { return read(dir.path() / "launched.txt").ends_with("\n"); }));
    EXPECT_EQ(read(dir.path() / "launched.txt"), project_page_url(update) + "\n");
  }
  EXPECT_EQ(project_page_url(true), std::string(kProjectPage) + "#update");
  // The shell refuses a call without `update` before the command runs.
  fs::remove(dir.path() / "launched.txt");
  EXPECT_NE(call("open_project_page")->error->find("missing required key update"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "launched.txt"));
}

TEST_F(CommandSurface, AvatarCommandsRunOffTheMainThreadAndAnswerInKeyOrder) {
  Json images = Json::array({{{"slot", "idle"}, {"extension", "png"}, {"data", kPixelPng}}});
  auto saved = call("save_user_avatar", {{"id", "my-cat"}, {"manifest", "{}"}, {"images", images}});
  ASSERT_TRUE(saved->value) << *saved->error;
  const Json& record = *saved->value;
  std::vector<std::string> keys;
  for (const auto& [key, _] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "directory", "manifest", "modified"}));
  EXPECT_EQ(record["directory"], (dir.path() / "data" / "avatars" / "my-cat").string());
  EXPECT_TRUE(record["modified"].is_number_integer());
  ASSERT_FALSE(worker_threads.empty());
  for (auto id : worker_threads) EXPECT_NE(id, std::this_thread::get_id());

  EXPECT_EQ(call("list_user_avatars")->value->at(0), record);
  auto pack = call("save_avatar_poses", {{"avatarId", "user:my-cat"},
                                         {"packId", "everyday"},
                                         {"manifestPatch", R"({"animations":{}})"},
                                         {"images", Json::array()}});
  ASSERT_TRUE(pack->value) << *pack->error;
  keys.clear();
  for (const auto& [key, _] : pack->value->items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"avatarKey", "packId", "directory", "manifest", "modified"}));
  EXPECT_EQ(call("list_avatar_poses")->value->dump(), Json::array({*pack->value}).dump());

  // Without packId every pack goes; a null packId counts as absent.
  EXPECT_EQ(call("delete_avatar_poses", {{"avatarId", "user:my-cat"}})->value, Json(nullptr));
  EXPECT_EQ(call("list_avatar_poses")->value->dump(), "[]");
  EXPECT_EQ(call("delete_avatar_poses", {{"avatarId", "ombrin"}, {"packId", nullptr}})->value,
            Json(nullptr));
  EXPECT_EQ(call("delete_user_avatar", {{"id", "my-cat"}})->value, Json(nullptr));
  EXPECT_EQ(call("list_user_avatars")->value->dump(), "[]");
}

TEST_F(CommandSurface, AvatarCommandsRefuseBadInputWithOneString) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"save_user_avatar",
       {{"id", "cat"}, {"manifest", "{}"}, {"images", {{{"slot", "idle"}, {"extension", "png"}}}}},
       "invalid args `images` for command `save_user_avatar`: expected an array of objects with "
       "string `slot`, `extension` and `data`"},
      {"save_avatar_poses",
       {{"avatarId", "ombrin"}, {"packId", "p"}, {"manifestPatch", "{}"}, {"images", {"x"}}},
       "invalid args `images` for command `save_avatar_poses`: expected an array of objects "
       "with string `slot`, `extension` and `data`"},
      {"save_user_avatar",
       {{"id", "my cat"}, {"manifest", "{}"}, {"images", Json::array()}},
       "\"my cat\" may only contain letters, numbers, hyphens and underscores"},
      {"delete_user_avatar",
       {{"id", "../../etc"}},
       "\"../../etc\" may only contain letters, numbers, hyphens and underscores"},
      {"delete_avatar_poses", {{"avatarId", "user:"}}, "An avatar id must be 1-64 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = call(c.command, c.args);
    ASSERT_TRUE(reply->error);
    EXPECT_EQ(*reply->error, c.error);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "avatars" / "cat"));
}

}  // namespace
}  // namespace pimblet::commands

#include "core/tray/tray_menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/shell/log.h"
#include "test_dir.h"

namespace pimblet::tray {
namespace {

TEST(TrayMenu, EntriesTopToBottom) {
  struct Expected {
    const char* id;
    const char* label;
    EntryKind kind;
    bool checked;
  } expected[] = {
      {"show-companion", "Show Pimblet", EntryKind::Check, true},
      {"step-out", "Step out / Come back", EntryKind::Plain, false},
      {"pause-reminders", "Pause reminders", EntryKind::Check, false},
      {"pause-ai", "Pause AI comments", EntryKind::Check, false},
      {"", "", EntryKind::Separator, false},
      // The label ends in the one-character ellipsis, not three dots.
      {"open-settings", "Settings\xE2\x80\xA6", EntryKind::Plain, false},
      {"", "", EntryKind::Separator, false},
      {"restart-companion", "Restart Pimblet", EntryKind::Plain, false},
      {"quit", "Quit", EntryKind::Plain, false},
  };
  ASSERT_EQ(kMenuEntries.size(), std::size(expected));
  for (std::size_t i = 0; i < kMenuEntries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1));
    const MenuEntry& got = kMenuEntries[i];
    EXPECT_EQ(got.id, expected[i].id);
    EXPECT_EQ(got.label, expected[i].label);
    EXPECT_EQ(got.kind, expected[i].kind);
    EXPECT_EQ(got.checked, expected[i].checked);
  }
}

class TrayActions : public ::testing::Test {
 protected:
  void SetUp() override { log::init(dir.path() / "logs", log::Level::Warn); }
  void TearDown() override { log::shutdown(); }

  std::string log_text() {
    log::shutdown();  // flushes and closes the file
    std::ifstream in(dir.path() / "logs" / "Pimblet.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  pimblet::testing::TempDir dir;
};

TEST_F(TrayActions, EveryEntryMapsToItsActionWithoutLogging) {
  struct Case {
    const char* id;
    TrayAction action;
  } cases[] = {
      {"show-companion", {ActionKind::ToggleCompanion, {}}},
      {"step-out", {ActionKind::Relay, "step-out"}},
      {"pause-reminders", {ActionKind::Relay, "toggle-reminders"}},
      {"pause-ai", {ActionKind::Relay, "toggle-ai"}},
      {"open-settings", {ActionKind::OpenSettings, {}}},
      {"restart-companion", {ActionKind::Restart, {}}},
      {"quit", {ActionKind::Quit, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TrayAction got = menu_action(c.id);
    EXPECT_EQ(got.kind, c.action.kind);
    EXPECT_EQ(got.payload, c.action.payload);
  }
  // Every non-separator entry of the menu has one of the actions above.
  for (const MenuEntry& entry : kMenuEntries) {
    if (entry.kind == EntryKind::Separator) continue;
    SCOPED_TRACE(std::string(entry.id));
    EXPECT_NE(menu_action(entry.id).kind, ActionKind::None);
  }
  EXPECT_EQ(log_text(), "");
}

TEST_F(TrayActions, UnknownIdIsLoggedAndDoesNothing) {
  // Near misses of real ids must not be taken for them.
  const char* unknown[] = {"toggle-reminders", "Quit", "quit ", ""};
  for (const char* id : unknown) {
    SCOPED_TRACE(std::string("id '") + id + "'");
    EXPECT_EQ(menu_action(id), TrayAction{});
  }
  std::istringstream lines(log_text());
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) {
    // Drop the date and time brackets; keep target, level and message.
    got.push_back(line.substr(line.find("][", line.find("][") + 2) + 1));
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "[pimblet_lib::tray][WARN] [APP] Unhandled tray menu item: toggle-reminders",
                     "[pimblet_lib::tray][WARN] [APP] Unhandled tray menu item: Quit",
                     "[pimblet_lib::tray][WARN] [APP] Unhandled tray menu item: quit ",
                     "[pimblet_lib::tray][WARN] [APP] Unhandled tray menu item: ",
                 }));
}

}  // namespace
}  // namespace pimblet::tray

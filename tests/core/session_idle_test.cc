// The session's input idle time from desktop services: a real dbus-daemon on a private
// bus, where the test plays GNOME's idle monitor and the ScreenSaver service.
#include "core/activity/session_idle.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/shell/log.h"
#include "private_bus.h"
#include "test_dir.h"

namespace pimblet::activity {
namespace {

using std::chrono::milliseconds;
using testing::connect_to_bus;
using testing::spin_until;

// One desktop service on its own connection: owns its name and answers the idle method
// with `reply` (GVariant text), so a wrong shape can be tried too.
class StandInService {
 public:
  StandInService(const std::string& address, IdleService kind, std::string reply)
      : reply_(std::move(reply)) {
    const bool mutter = kind == IdleService::MutterIdleMonitor;
    name_ = mutter ? "org.gnome.Mutter.IdleMonitor" : "org.freedesktop.ScreenSaver";
    const char* path =
        mutter ? "/org/gnome/Mutter/IdleMonitor/Core" : "/org/freedesktop/ScreenSaver";
    std::string xml = mutter ? "<node><interface name='org.gnome.Mutter.IdleMonitor'>"
                               "<method name='GetIdletime'><arg type='t' direction='out'/></method>"
                               "</interface></node>"
                             : "<node><interface name='org.freedesktop.ScreenSaver'>"
                               "<method name='GetSessionIdleTime'><arg type='u' direction='out'/>"
                               "</method></interface></node>";
    bus_ = connect_to_bus(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInService::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus_, path, node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name_.c_str(), 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(owned, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
  }
  ~StandInService() { quit(); }

  // The service leaves the bus, as a desktop shell does when it restarts.
  void quit() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
  }

  int calls = 0;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInService*>(data);
    ++self->calls;
    GDBusMessage* reply =
        g_dbus_message_new_method_reply(g_dbus_method_invocation_get_message(invocation));
    g_dbus_message_set_body(
        reply, g_variant_parse(nullptr, self->reply_.c_str(), nullptr, nullptr, nullptr));
    g_dbus_connection_send_message(g_dbus_method_invocation_get_connection(invocation), reply,
                                   G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(invocation);
  }

  std::string name_;
  std::string reply_;
  GDBusConnection* bus_ = nullptr;
};

class SessionIdleBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.address().empty());
    address_ = daemon_.address();
    ASSERT_TRUE(log::init(dir_.path() / "logs", log::Level::Info));
    bus_ = connect_to_bus(address_);
  }
  void TearDown() override {
    if (bus_ != nullptr) g_object_unref(bus_);
    log::shutdown();
  }

  SessionIdle read(SessionIdleReader& reader) {
    std::optional<SessionIdle> got;
    reader.read([&](SessionIdle idle) { got = idle; });
    EXPECT_TRUE(spin_until([&] { return got.has_value(); }));
    return got.value_or(SessionIdle{});
  }
  int log_lines_with(const std::string& text) {
    std::ifstream in(dir_.path() / "logs" / "Pimblet.log");
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
  }

  testing::TempDir dir_;
  testing::PrivateBus daemon_;
  std::string address_;
  GDBusConnection* bus_ = nullptr;
};

TEST_F(SessionIdleBus, TheIdleMonitorComesBeforeTheScreenSaver) {
  struct Case {
    bool mutter, screensaver;
    std::optional<std::uint64_t> ms;
    std::optional<IdleService> from;
  } cases[] = {
      {true, true, 4200, IdleService::MutterIdleMonitor},
      {true, false, 4200, IdleService::MutterIdleMonitor},
      // KDE answers milliseconds in a uint32.
      {false, true, 7000, IdleService::ScreenSaver},
      {false, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<StandInService> mutter, screensaver;
    if (c.mutter) mutter.emplace(address_, IdleService::MutterIdleMonitor, "(uint64 4200,)");
    if (c.screensaver) screensaver.emplace(address_, IdleService::ScreenSaver, "(uint32 7000,)");
    SessionIdleReader reader(bus_);
    SessionIdle idle = read(reader);
    EXPECT_EQ(idle.ms, c.ms) << c.mutter << c.screensaver;
    EXPECT_EQ(idle.service, c.from) << c.mutter << c.screensaver;
  }
}

TEST_F(SessionIdleBus, AServiceThatLeavesOrAnswersNonsenseHandsOverToTheNext) {
  StandInService screensaver(address_, IdleService::ScreenSaver, "(uint32 900,)");
  SessionIdleReader reader(bus_);
  {
    // A reply of the wrong shape counts as no answer.
    StandInService broken(address_, IdleService::MutterIdleMonitor, "('soon',)");
    EXPECT_EQ(read(reader).service, IdleService::ScreenSaver);
  }
  {
    StandInService mutter(address_, IdleService::MutterIdleMonitor, "(uint64 50,)");
    // The service that answered last is asked first.
    EXPECT_EQ(read(reader).ms, 900u);
    EXPECT_EQ(mutter.calls, 0);
  }
  screensaver.quit();
  EXPECT_EQ(read(reader).ms, std::nullopt);
  StandInService mutter(address_, IdleService::MutterIdleMonitor, "(uint64 50,)");
  EXPECT_EQ(read(reader).service, IdleService::MutterIdleMonitor);
  EXPECT_EQ(log_lines_with("No session service reports input idle time"), 1);
  EXPECT_EQ(log_lines_with("Input idle time comes from org.gnome.Mutter.IdleMonitor"), 1);
}

TEST(SessionIdleReply, OnlyTheExpectedShapesRead) {
  auto reply = [](const char* text) {
    return g_variant_ref_sink(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr));
  };
  struct Case {
    IdleService service;
    const char* reply;
    std::optional<std::uint64_t> ms;
  } cases[] = {
      {IdleService::MutterIdleMonitor, "(uint64 12,)", 12},
      {IdleService::MutterIdleMonitor, "(uint32 12,)", std::nullopt},
      {IdleService::ScreenSaver, "(uint32 4294967295,)", 4294967295u},
      {IdleService::ScreenSaver, "(uint64 12,)", std::nullopt},
      {IdleService::ScreenSaver, "(uint32 1, uint32 2)", std::nullopt},
  };
  for (const auto& c : cases) {
    GVariant* v = reply(c.reply);
    EXPECT_EQ(idle_reply_ms(c.service, v), c.ms) << c.reply;
    g_variant_unref(v);
  }
  EXPECT_EQ(idle_reply_ms(IdleService::ScreenSaver, nullptr), std::nullopt);
}

}  // namespace
}  // namespace pimblet::activity

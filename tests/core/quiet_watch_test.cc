// What quiets reminders: the desktop's Do Not Disturb (GNOME's key in GSettings, kept in
// memory here, or a stand-in notification server on a private dbus-daemon) and a call
// (a real pulseaudio started by the test, with parecord recording from it).
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/activity/call_watch.h"
#include "core/activity/dnd_watch.h"
#include "core/activity/quiet_commands.h"
#include "core/shell/log.h"
#include "private_bus.h"
#include "test_dir.h"
#include "test_support.h"

namespace pimblet::activity {
namespace {

using std::chrono::milliseconds;
using testing::connect_to_bus;
using testing::spin_until;

int log_lines_with(const std::filesystem::path& dir, const std::string& text) {
  std::ifstream in(dir / "logs" / "Pimblet.log");
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
  return count;
}

TEST(DoNotDisturb, GnomeIsNamedInTheDesktopList) {
  struct Case {
    const char* desktop;
    bool gnome;
  } cases[] = {{"GNOME", true},
               {"ubuntu:GNOME", true},
               {"GNOME-Classic:GNOME", true},
               {"KDE", false},
               {"", false},
               {"XFCE", false},
               {"NOTGNOME", false}};
  for (const auto& c : cases) EXPECT_EQ(desktop_is_gnome(c.desktop), c.gnome) << c.desktop;
}

TEST(DoNotDisturb, GnomeBannersKeyIsFollowedLive) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.notifications", TRUE)
             : nullptr;
  if (schema == nullptr) GTEST_SKIP() << "GNOME's notification schema is not installed here";
  g_settings_schema_unref(schema);
  GSettingsBackend* backend = g_memory_settings_backend_new();
  GSettings* settings = g_settings_new_with_backend("org.gnome.desktop.notifications", backend);
  g_settings_set_boolean(settings, "show-banners", TRUE);
  std::vector<bool> changes;
  auto watch = watch_do_not_disturb({"unix:path=/nonexistent", "ubuntu:GNOME", backend},
                                    [&](bool on) { changes.push_back(on); });
  EXPECT_FALSE(do_not_disturb(*watch));
  g_settings_set_boolean(settings, "show-banners", FALSE);
  EXPECT_TRUE(spin_until([&] { return do_not_disturb(*watch); }));
  g_settings_set_boolean(settings, "show-banners", TRUE);
  EXPECT_TRUE(spin_until([&] { return !do_not_disturb(*watch); }));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  watch.reset();
  g_object_unref(settings);
  g_object_unref(backend);
}

// A stand-in notification server with an `Inhibited` property (or without one).
class StandInNotifications {
 public:
  StandInNotifications(const std::string& address, bool offers_inhibited)
      : offers_(offers_inhibited) {
    bus_ = connect_to_bus(address);
    const char* xml = offers_ ? "<node><interface name='org.freedesktop.Notifications'>"
                                "<property name='Inhibited' type='b' access='read'/>"
                                "</interface></node>"
                              : "<node><interface name='org.freedesktop.Notifications'>"
                                "<method name='GetCapabilities'><arg type='as' direction='out'/>"
                                "</method></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {nullptr, &StandInNotifications::get, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(owned, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
  }
  ~StandInNotifications() { quit(); }

  void inhibit(bool on) {
    inhibited_ = on;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Inhibited", g_variant_new_boolean(on));
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.DBus.Properties",
        "PropertiesChanged",
        g_variant_new("(sa{sv}as)", "org.freedesktop.Notifications", &changed, nullptr), nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }
  void quit() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
  }

 private:
  static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GError**, gpointer data) {
    return g_variant_new_boolean(static_cast<StandInNotifications*>(data)->inhibited_);
  }
  bool offers_;
  bool inhibited_ = false;
  GDBusConnection* bus_ = nullptr;
};

class NotificationBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.address().empty());
    address_ = daemon_.address();
    ASSERT_TRUE(log::init(dir_.path() / "logs", log::Level::Info));
  }
  void TearDown() override { log::shutdown(); }
  testing::TempDir dir_;
  testing::PrivateBus daemon_;
  std::string address_;
};

TEST_F(NotificationBus, InhibitedIsFollowedAndAServerThatLeavesEndsTheQuiet) {
  auto server = std::make_unique<StandInNotifications>(address_, true);
  server->inhibit(true);  // already on when the watch starts
  auto watch = watch_do_not_disturb({address_, "KDE", nullptr}, nullptr);
  EXPECT_TRUE(spin_until([&] { return do_not_disturb(*watch); }));
  server->inhibit(false);
  EXPECT_TRUE(spin_until([&] { return !do_not_disturb(*watch); }));
  server->inhibit(true);
  EXPECT_TRUE(spin_until([&] { return do_not_disturb(*watch); }));
  server.reset();
  EXPECT_TRUE(spin_until([&] { return !do_not_disturb(*watch); }));
  EXPECT_EQ(log_lines_with(dir_.path(), "notification server left"), 1);
  // A server started later is followed from then on.
  StandInNotifications again(address_, true);
  again.inhibit(true);
  EXPECT_TRUE(spin_until([&] { return do_not_disturb(*watch); }));
}

TEST_F(NotificationBus, NoServerOrNoPropertyLogsOnceAndStaysOff) {
  auto watch = watch_do_not_disturb({address_, "XFCE", nullptr}, nullptr);
  EXPECT_TRUE(spin_until([&] {
    return log_lines_with(dir_.path(), "No notification server on the session bus") == 1;
  }));
  StandInNotifications plain(address_, false);
  EXPECT_TRUE(spin_until(
      [&] { return log_lines_with(dir_.path(), "offers no Do Not Disturb state") == 1; }));
  EXPECT_FALSE(do_not_disturb(*watch));
}

TEST_F(NotificationBus, TheCommandFollowsOnlyWhatItIsAskedToAndReportsChanges) {
  StandInNotifications server(address_, true);
  server.inhibit(true);
  shell::CommandTable table;
  std::vector<shell::Json> events;
  register_quiet_commands(table, {address_, "KDE", "unix:/nonexistent"},
                          [&](const shell::Json& payload) { events.push_back(payload); });
  shell::Permissions all{{"watch_desktop_quiet"}};
  auto call = [&](bool dnd) {
    auto reply = std::make_shared<testing::CapturedReply>();
    shell::dispatch(table, all, {"companion"}, "watch_desktop_quiet",
                    {{"doNotDisturb", dnd}, {"calls", false}}, reply);
    return reply->value.value_or(nullptr);
  };
  EXPECT_EQ(call(true), (shell::Json{{"doNotDisturb", false}, {"inCall", false}}));
  ASSERT_TRUE(spin_until([&] { return !events.empty(); }));
  EXPECT_EQ(events.back(), (shell::Json{{"doNotDisturb", true}, {"inCall", false}}));
  // Asked again, the live state stays.
  EXPECT_EQ(call(true)["doNotDisturb"], true);
  // No longer followed: reads off, and the server's changes are not reported.
  EXPECT_EQ(call(false)["doNotDisturb"], false);
  std::size_t seen = events.size();
  server.inhibit(false);
  server.inhibit(true);
  spin_until([] { return false; }, milliseconds(300));
  EXPECT_EQ(events.size(), seen);
}

// A private pulseaudio with a speaker (whose monitor is a source) and a microphone.
class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log::init(dir_.path() / "logs", log::Level::Info));
    socket_ = (dir_.path() / "pulse.sock").string();
    start_server();
  }
  void TearDown() override {
    for (pid_t pid : recorders_) stop(pid);
    stop(server_);
    log::shutdown();
  }

  static pid_t spawn(const std::vector<std::string>& args, const std::string& home) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", home.c_str(), 1);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  static void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
  }
  void start_server() {
    server_ =
        spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
               "--disallow-exit", "-L", "module-null-sink sink_name=speaker", "-L",
               "module-null-source source_name=mic", "-L",
               "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"},
              dir_.path().string());
    ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(socket_); }));
  }
  void record(const std::string& device) {
    recorders_.push_back(
        spawn({"parecord", "--server", "unix:" + socket_, "-d", device, "/dev/null"},
              dir_.path().string()));
  }

  testing::TempDir dir_;
  std::string socket_;
  pid_t server_ = 0;
  std::vector<pid_t> recorders_;
};

TEST_F(SoundServer, ARecordingFromAMicrophoneIsACallAndAMonitorIsNot) {
  std::vector<bool> changes;
  auto watch = watch_calls({"unix:" + socket_, 1}, [&](bool on) { changes.push_back(on); });
  record("speaker.monitor");
  record("mic");
  EXPECT_TRUE(spin_until([&] { return in_call(*watch); }));
  // The microphone stops; the monitor still records, and is no call.
  stop(recorders_.back());
  EXPECT_TRUE(spin_until([&] { return !in_call(*watch); }));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(SoundServer, AServerThatGoesAwayEndsTheCallAndIsFollowedWhenBack) {
  auto watch = watch_calls({"unix:" + socket_, 1}, nullptr);
  record("mic");
  ASSERT_TRUE(spin_until([&] { return in_call(*watch); }));
  stop(server_);
  EXPECT_TRUE(spin_until([&] { return !in_call(*watch); }));
  EXPECT_TRUE(
      spin_until([&] { return log_lines_with(dir_.path(), "sound server went away") == 1; }));
  std::filesystem::remove(socket_);
  start_server();
  record("mic");
  EXPECT_TRUE(spin_until([&] { return in_call(*watch); }, milliseconds(15000)));
}

TEST(CallWatchWithoutServer, LogsOnceAndStaysOff) {
  testing::TempDir dir;
  ASSERT_TRUE(log::init(dir.path() / "logs", log::Level::Info));
  auto watch = watch_calls({"unix:" + (dir.path() / "none.sock").string(), 1}, nullptr);
  EXPECT_TRUE(spin_until([&] { return log_lines_with(dir.path(), "No sound server") == 1; }));
  // Retries (every second here) do not log again.
  spin_until([] { return false; }, milliseconds(2500));
  EXPECT_EQ(log_lines_with(dir.path(), "No sound server"), 1);
  EXPECT_FALSE(in_call(*watch));
  log::shutdown();
}

}  // namespace
}  // namespace pimblet::activity

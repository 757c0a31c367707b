// The resume signal against a real dbus-daemon on a private bus, where the test plays
// logind by owning its name.
#include "core/shell/sleep_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pimblet::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Runs the default main context until `done` or the time is up.
template <typename Done>
bool spin_until(Done done, milliseconds limit) {
  auto until = steady_clock::now() + limit;
  while (!done() && steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  return done();
}

void spin_for(milliseconds span) {
  spin_until([] { return false; }, span);
}

class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    if (fgets(line, sizeof line, out) != nullptr) address_ = line;
    if (fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
    pclose(out);
    while (!address_.empty() && (address_.back() == '\n')) address_.pop_back();
    ASSERT_FALSE(address_.empty()) << "dbus-daemon gave no address";
    ASSERT_GT(pid_, 0);
  }
  void TearDown() override {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

  GDBusConnection* connect() {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    return connection;
  }

  static void take_name(GDBusConnection* connection, const char* name) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "");
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    ASSERT_EQ(result, 1u) << "not the primary owner of " << name;
  }

  static void emit(GDBusConnection* connection, gboolean sleeping) {
    GError* error = nullptr;
    ASSERT_TRUE(g_dbus_connection_emit_signal(connection, nullptr, kLogindPath, kLogindManager,
                                              kPrepareForSleep, g_variant_new("(b)", sleeping),
                                              &error))
        << (error ? error->message : "");
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
  }

  std::string address_;
  int pid_ = 0;
};

TEST(SleepWatchSignal, OnlyFalseOfTheRightShapeIsAResume) {
  struct Case {
    GVariant* parameters;
    bool resume;
  } cases[] = {
      {g_variant_new("(b)", FALSE), true},    {g_variant_new("(b)", TRUE), false},
      {g_variant_new("(s)", "false"), false}, {g_variant_new("(bb)", FALSE, FALSE), false},
      {g_variant_new_boolean(FALSE), false},
  };
  for (auto& c : cases) {
    g_variant_ref_sink(c.parameters);
    EXPECT_EQ(is_resume_signal(c.parameters), c.resume) << g_variant_print(c.parameters, TRUE);
    g_variant_unref(c.parameters);
  }
  EXPECT_FALSE(is_resume_signal(nullptr));
}

TEST_F(PrivateBus, ResumeFromLogindIsReportedOnceAndOthersAreIgnored) {
  GDBusConnection* logind = connect();
  GDBusConnection* stranger = connect();
  ASSERT_NE(logind, nullptr);
  ASSERT_NE(stranger, nullptr);
  take_name(logind, kLogindName);

  int resumed = 0;
  auto watch = watch_sleep(address_, [&] { ++resumed; });
  ASSERT_TRUE(spin_until([&] { return is_listening(*watch); }, milliseconds(5000)));
  // The match rule goes out right after subscribing; give the bus a moment to take it.
  spin_for(milliseconds(300));

  emit(stranger, FALSE);  // not logind: a peer must not fake a resume
  emit(logind, TRUE);     // going to sleep
  emit(logind, FALSE);    // woken
  ASSERT_TRUE(spin_until([&] { return resumed > 0; }, milliseconds(5000)));
  spin_for(milliseconds(300));
  EXPECT_EQ(resumed, 1);

  watch.reset();
  emit(logind, FALSE);
  spin_for(milliseconds(300));
  EXPECT_EQ(resumed, 1) << "a dropped watch still listened";

  g_object_unref(stranger);
  g_object_unref(logind);
}

TEST(SleepWatchWithoutBus, NoBusLeavesAQuietWatchAndDroppingItEarlyIsSafe) {
  int resumed = 0;
  auto watch = watch_sleep("unix:path=/nonexistent/pimblet-no-bus", [&] { ++resumed; });
  spin_for(milliseconds(300));
  EXPECT_FALSE(is_listening(*watch));
  // Dropped while a connection attempt is still in flight.
  auto early = watch_sleep("unix:path=/nonexistent/pimblet-no-bus", [&] { ++resumed; });
  early.reset();
  spin_for(milliseconds(300));
  EXPECT_EQ(resumed, 0);
}

}  // namespace
}  // namespace pimblet::shell

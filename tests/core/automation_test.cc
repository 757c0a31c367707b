// Automation: the plumbing of Command, and the object on a private session bus answering
// Command and Evaluate and repeating events.
#include "core/script/automation.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "core/shell/log.h"
#include "loopback_http.h"
#include "test_dir.h"

namespace pimblet::script {
namespace {

using shell::ArgType;
using shell::CallContext;

class Automation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log::init(dir.path() / "logs", log::Level::Warn));
    commands.add("echo", {{"value", ArgType::Any, true}}, [](const CallContext&, const Json& args) {
      return Result<Json>::ok(args.value("value", Json()));
    });
    commands.add("whoami", {}, [](const CallContext& ctx, const Json&) {
      return Result<Json>::ok(ctx.window_label);
    });
    commands.add("refuse", {}, [](const CallContext&, const Json&) {
      return Result<Json>::fail("no \"thanks\"");
    });
    commands.add("forbidden", {},
                 [](const CallContext&, const Json&) { return Result<Json>::ok(nullptr); });
    permissions.allowed = {"echo", "whoami", "refuse"};
  }
  void TearDown() override {
    stop_script_host();
    observe_events(nullptr);
    log::shutdown();
  }

  AutomationConfig config() { return {"companion", &commands, &permissions}; }

  testing::TempDir dir;
  shell::CommandTable commands;
  shell::Permissions permissions;
};

// "ok: <json>" or "error: <message>".
std::string text_of(const Result<std::string>& r) {
  return r ? "ok: " + r.value() : "error: " + r.error();
}

TEST_F(Automation, CommandRunsAsTheCompanionsInvoke) {
  std::string deep = "1";
  for (int i = 0; i < shell::kMaxArgumentDepth; ++i) deep = "[" + deep + "]";
  struct Case {
    std::string name, args, expected;
  } cases[] = {
      {"echo", R"({"value": {"a": [1, "\u2028"]}})", "ok: {\"a\":[1,\"\u2028\"]}"},
      {"whoami", "", "ok: \"companion\""},
      {"refuse", "{}", "error: no \"thanks\""},
      {"forbidden", "{}",
       "error: `forbidden` is not allowed for window `companion` by its permission set"},
      {"echo", R"({"other": 1})",
       "error: invalid args `other` for command `echo`: command echo does not take key other"},
      {"echo", "[1]", "error: invalid args for command `echo`: expected one object of arguments"},
      {"echo", R"({"value": )" + deep + "}",
       "error: invalid args: arguments may nest at most 64 levels deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    std::optional<Result<std::string>> out;
    automation_command(config(), c.name, c.args, [&](Result<std::string> r) { out = r; });
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(text_of(*out), c.expected);
  }
  std::optional<Result<std::string>> broken;
  automation_command(config(), "echo", R"({"value": )", [&](Result<std::string> r) { broken = r; });
  ASSERT_TRUE(broken.has_value());
  EXPECT_EQ(text_of(*broken).rfind("error: invalid args: the text is not valid JSON (", 0), 0u)
      << text_of(*broken);
}

// A session bus of the test's own, with the object exported on one connection and called
// from another.
class AutomationBus : public Automation {
 protected:
  void SetUp() override {
    Automation::SetUp();
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    std::string address;
    if (fgets(line, sizeof line, out) != nullptr) address = line;
    if (fgets(line, sizeof line, out) != nullptr) daemon_pid = std::atoi(line);
    pclose(out);
    while (!address.empty() && address.back() == '\n') address.pop_back();
    ASSERT_GT(daemon_pid, 0);
    auto connect = [&] {
      return g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
    };
    app = connect();
    client = connect();
    ASSERT_NE(app, nullptr);
    ASSERT_NE(client, nullptr);
    auto exported = export_automation(app, config());
    ASSERT_TRUE(exported) << exported.error();
    registration = exported.value();
  }
  void TearDown() override {
    if (registration != 0) g_dbus_connection_unregister_object(app, registration);
    observe_events(nullptr);
    if (client != nullptr) g_object_unref(client);
    if (app != nullptr) g_object_unref(app);
    if (daemon_pid > 0) kill(daemon_pid, SIGTERM);
    Automation::TearDown();
  }

  // The method's string answer as "ok: …", or "error: <D-Bus error name>: <message>".
  std::string call(const char* method, GVariant* parameters) {
    std::optional<std::string> out;
    g_dbus_connection_call(
        client, g_dbus_connection_get_unique_name(app), kAutomationPath, kAutomationInterface,
        method, parameters, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          GVariant* reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          auto* answer = static_cast<std::optional<std::string>*>(data);
          if (reply != nullptr) {
            const char* text = nullptr;
            g_variant_get(reply, "(&s)", &text);
            *answer = std::string("ok: ") + text;
            g_variant_unref(reply);
            return;
          }
          char* name = g_dbus_error_get_remote_error(error);
          g_dbus_error_strip_remote_error(error);
          *answer = std::string("error: ") + (name != nullptr ? name : "?") + ": " + error->message;
          g_free(name);
          g_error_free(error);
        },
        &out);
    EXPECT_TRUE(testing::spin_until([&] { return out.has_value(); }, std::chrono::seconds(10)));
    return out.value_or("no answer");
  }

  int daemon_pid = 0;
  GDBusConnection* app = nullptr;
  GDBusConnection* client = nullptr;
  guint registration = 0;
};

TEST_F(AutomationBus, CommandAndEvaluateAnswerAndEventsAreRepeated) {
  const std::string refused = std::string("error: ") + kAutomationError + ": ";
  EXPECT_EQ(call("Command", g_variant_new("(ss)", "echo", R"({"value": [1, "x"]})")),
            "ok: [1,\"x\"]");
  EXPECT_EQ(call("Command", g_variant_new("(ss)", "refuse", "")), refused + "no \"thanks\"");
  EXPECT_EQ(call("Evaluate", g_variant_new("(s)", "1")),
            refused + "the companion's script is not running");

  ScriptHostConfig host;
  host.script_text = "pimbletHost.onEvent(() => {});";
  host.commands = &commands;
  host.permissions = &permissions;
  start_script_host(std::move(host));
  struct Case {
    const char* script;
    std::string expected;
  } cases[] = {
      {"pimbletHost.invoke('echo', {value: {b: [true]}})", R"(ok: {"b":[true]})"},
      {"({label: pimbletHost.label, missing: undefined})", R"(ok: {"label":"companion"})"},
      {"undefined", "ok: null"},
      {"throw new Error('nope')", refused + "nope"},
      {"Promise.reject('why not')", refused + "why not"},
      {"pimbletHost.invoke('refuse')", refused + "no \"thanks\""},
      {"function (", refused + "Function statements must have a name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(call("Evaluate", g_variant_new("(s)", c.script)), c.expected);
  }

  std::vector<std::pair<std::string, std::string>> events;
  guint subscription = g_dbus_connection_signal_subscribe(
      client, nullptr, kAutomationInterface, "Event", kAutomationPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, const char*, const char*,
          GVariant* parameters, gpointer data) {
        const char* name = nullptr;
        const char* payload = nullptr;
        g_variant_get(parameters, "(&s&s)", &name, &payload);
        static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(name,
                                                                                           payload);
      },
      &events, nullptr);
  // The subscription reaches the bus before the signal is sent.
  call("Command", g_variant_new("(ss)", "whoami", ""));
  deliver_event("cursor:moved", Json{{"x", 3}, {"y", -4}});
  ASSERT_TRUE(testing::spin_until([&] { return !events.empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(events[0], (std::pair<std::string, std::string>{"cursor:moved", R"({"x":3,"y":-4})"}));
  g_dbus_connection_signal_unsubscribe(client, subscription);
}

}  // namespace
}  // namespace pimblet::script

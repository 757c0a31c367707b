#include "core/app/remote_control.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/app/identity.h"
#include "core/script/script_host.h"
#include "core/shell/log.h"
#include "core/shell/web_shell.h"

namespace pimblet::app {

namespace {

using control::kExitDone;
using control::kExitFailed;
using control::kExitUsage;

constexpr const char* kControlEvent = "companion://control";
// The page answers between frames; a loaded machine may take a while, a stuck page never.
constexpr guint kAnswerLimitSeconds = 10;

struct Waiting {
  GApplicationCommandLine* command_line = nullptr;  // held until the answer or the limit
  guint limit = 0;
};

struct ControlState {
  std::function<void()> plain_launch;
  std::map<std::int64_t, Waiting> waiting;
  std::int64_t next_id = 1;
};

ControlState& state() {
  static ControlState s;
  return s;
}

// Ends a waiting request: prints `text` (on stdout when it succeeded) and lets the
// launching process exit with `status` once the command line is released.
bool finish(std::int64_t id, const std::string& text, int status) {
  auto it = state().waiting.find(id);
  if (it == state().waiting.end()) return false;
  Waiting waiting = it->second;
  state().waiting.erase(it);
  if (waiting.limit != 0) g_source_remove(waiting.limit);
  if (status == kExitDone) {
    g_application_command_line_print(waiting.command_line, "%s\n", text.c_str());
  } else {
    g_application_command_line_printerr(waiting.command_line, "%s\n", text.c_str());
  }
  g_application_command_line_set_exit_status(waiting.command_line, status);
  g_object_unref(waiting.command_line);
  return true;
}

gboolean on_answer_limit(gpointer data) {
  auto id = static_cast<std::int64_t>(GPOINTER_TO_SIZE(data));
  auto it = state().waiting.find(id);
  if (it != state().waiting.end()) it->second.limit = 0;  // this source ends now
  finish(id, "The companion did not answer within " + std::to_string(kAnswerLimitSeconds) + " s.",
         kExitFailed);
  return G_SOURCE_REMOVE;
}

void forward(GApplicationCommandLine* command_line, const control::ControlRequest& request) {
  if (!script::script_host_running()) {
    g_application_command_line_printerr(command_line, "The companion page is not running.\n");
    g_application_command_line_set_exit_status(command_line, kExitFailed);
    return;
  }
  std::int64_t id = state().next_id++;
  Waiting waiting{G_APPLICATION_COMMAND_LINE(g_object_ref(command_line)), 0};
  waiting.limit = g_timeout_add_seconds(kAnswerLimitSeconds, on_answer_limit,
                                        GSIZE_TO_POINTER(static_cast<gsize>(id)));
  state().waiting.emplace(id, waiting);
  shell::Json payload = {
      {"requestId", id},
      {"action", std::string(control::action_name(request.action))},
      {"value",
       request.pause_length.empty() ? shell::Json(nullptr) : shell::Json(request.pause_length)},
      {"json", request.json},
  };
  shell::emit_event(kControlEvent, payload, identity::kCompanionLabel);
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);

  auto parsed = control::parse_command_line(args);
  if (!parsed) {
    std::string text = parsed.error() + "\n\n" + control::usage_text();
    g_application_command_line_printerr(command_line, "%s", text.c_str());
    return kExitUsage;
  }
  if (parsed.value().help) {
    g_application_command_line_print(command_line, "%s", control::usage_text().c_str());
    return kExitDone;
  }
  if (!parsed.value().control) {
    if (state().plain_launch) state().plain_launch();
    return kExitDone;
  }
  // The exit status is set again when the page answers; this one stands only if it never
  // gets the chance.
  forward(command_line, *parsed.value().control);
  return kExitDone;
}

// Whether the running instance holds its name on the session bus; the reason when the
// bus cannot be asked.
Result<bool> instance_running() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Result<bool>::fail("no session bus: " + why);
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", identity::kIdentifier), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Result<bool>::fail("the session bus did not answer: " + why);
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return Result<bool>::ok(owned != FALSE);
}

}  // namespace

int run_control_request(const char* program, const control::ControlRequest& request) {
  auto running = instance_running();
  if (!running) {
    std::fprintf(stderr, "Pimblet is not running (%s).\n", running.error().c_str());
    return kExitFailed;
  }
  if (!running.value()) {
    std::fprintf(stderr, "Pimblet is not running.\n");
    return kExitFailed;
  }
  // A launcher only forwards: should the instance end meanwhile, the call fails rather
  // than this process becoming the companion.
  GApplication* app = g_application_new(
      identity::kIdentifier, static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                            G_APPLICATION_IS_LAUNCHER));
  std::vector<std::string> args{program};
  for (auto& arg : control::request_arguments(request)) args.push_back(std::move(arg));
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int status = g_application_run(app, static_cast<int>(args.size()), argv.data());
  g_object_unref(app);
  return status;
}

void handle_command_lines(GApplication* app, std::function<void()> plain_launch) {
  state().plain_launch = std::move(plain_launch);
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), nullptr);
}

void register_control_commands(shell::CommandTable& table) {
  table.add(
      "control_reply", {{"requestId", shell::ArgType::Integer}, {"line", shell::ArgType::String}},
      [](const shell::CallContext& call, const shell::Json& args) -> Result<shell::Json> {
        if (call.window_label != identity::kCompanionLabel) {
          return Result<shell::Json>::fail("only the companion page answers the command line");
        }
        auto id = args["requestId"].get<std::int64_t>();
        if (!finish(id, args["line"].get<std::string>(), kExitDone)) {
          return Result<shell::Json>::fail("no command-line request " + std::to_string(id) +
                                           " is waiting (it may have timed out)");
        }
        return Result<shell::Json>::ok(nullptr);
      });
}

}  // namespace pimblet::app

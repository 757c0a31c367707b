/*
 * Exports a D-Bus object through which a remote caller runs commands or evaluates script, and
 * repeats the companion's events as signals. on_method_call unpacks each call's strings and passes
 * them to automation_command or evaluate_json, along with a completion from answer() that turns
 * the Result into a D-Bus return value or error. automation_command wraps that completion in a
 * DoneReply so that shell::dispatch can settle it. export_automation registers the vtable with a
 * heap copy of the config as user data, which GIO frees on unregistration, and only then
 * subscribes to events.
 */
#include "core/script/automation.h"

#include <memory>
#include <utility>

namespace pimblet::script {

namespace {

// The XML declares exactly one interface, which export_automation reads as interfaces[0]; its
// signatures must match the "(&s&s)", "(&s)", "(s)" and "(ss)" formats used below.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="com.pimblet.app.Automation">
    <method name="Command">
      <arg type="s" name="name" direction="in"/>
      <arg type="s" name="argsJson" direction="in"/>
      <arg type="s" name="resultJson" direction="out"/>
    </method>
    <method name="Evaluate">
      <arg type="s" name="script" direction="in"/>
      <arg type="s" name="resultJson" direction="out"/>
    </method>
    <signal name="Event">
      <arg type="s" name="name"/>
      <arg type="s" name="payloadJson"/>
    </signal>
  </interface>
</node>)XML";

class DoneReply final : public shell::Reply {
 public:
  explicit DoneReply(JsonDone done) : done_(std::move(done)) {}
  // If the last owner drops the reply before it is resolved or rejected, the D-Bus caller still
  // gets an error instead of a call that never returns.
  ~DoneReply() override {
    if (!settled()) on_reject("the command ended without an answer");
  }

 protected:
  // A JSON value is first turned into text, so done_ only ever receives strings.
  void on_resolve(Json value) override { on_resolve_json_text(shell::reply_json(value)); }
  void on_resolve_json_text(const std::string& text) override {
    done_(Result<std::string>::ok(text));
  }
  void on_reject(std::string message) override {
    done_(Result<std::string>::fail(std::move(message)));
  }

 private:
  JsonDone done_;
};

// Answers the call, which it takes over.
JsonDone answer(GDBusMethodInvocation* invocation) {
  // The raw invocation is captured, and either return call consumes it, so the function must be
  // called exactly once.
  return [invocation](Result<std::string> result) {
    if (result) {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(s)", shell::reply_text(result.value()).c_str()));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, kAutomationError,
                                                 shell::reply_text(result.error()).c_str());
    }
  };
}

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  const auto* config = static_cast<const AutomationConfig*>(data);
  if (g_strcmp0(method, "Command") == 0) {
    const char* name = nullptr;
    const char* args = nullptr;
    // "&s" borrows the strings from parameters for the length of this call; automation_command
    // copies them into std::string.
    g_variant_get(parameters, "(&s&s)", &name, &args);
    automation_command(*config, name, args, answer(invocation));
  } else if (g_strcmp0(method, "Evaluate") == 0) {
    const char* script = nullptr;
    g_variant_get(parameters, "(&s)", &script);
    evaluate_json(script, answer(invocation));
  } else {
    // Any other method name gets the automation error rather than being left without an answer.
    g_dbus_method_invocation_return_dbus_error(invocation, kAutomationError, "no such method");
  }
}

// Only method calls are handled; the null property slots give the interface no properties.
const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

void automation_command(const AutomationConfig& config, const std::string& name,
                        const std::string& args_json, JsonDone done) {
  // The reply is shared because dispatch may hold it past this return; whichever owner lets go
  // last runs the destructor that settles it if nothing else did.
  auto reply = std::make_shared<DoneReply>(std::move(done));
  // Without a table or a permission set, every command is rejected rather than dereferencing null.
  if (config.commands == nullptr || config.permissions == nullptr) {
    reply->reject("automation has no commands to run");
    return;
  }
  auto args = shell::parse_command_args(args_json);
  if (!args) {
    reply->reject(args.error());
    return;
  }
  shell::dispatch(*config.commands, *config.permissions, shell::CallContext{config.label}, name,
                  args.value(), reply);
}

Result<guint> export_automation(GDBusConnection* connection, AutomationConfig config) {
  if (connection == nullptr) return Result<guint>::fail("there is no session bus connection");
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (node == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    return Result<guint>::fail(why);
  }
  // The heap copy of config belongs to the registration; the deleter runs when GIO drops the
  // object, including when registration fails.
  guint id = g_dbus_connection_register_object(
      connection, kAutomationPath, node->interfaces[0], &kVTable,
      new AutomationConfig(std::move(config)),
      +[](gpointer p) { delete static_cast<AutomationConfig*>(p); }, &error);
  g_dbus_node_info_unref(node);
  if (id == 0) {
    std::string why = error->message;
    g_error_free(error);
    return Result<guint>::fail(why);
  }
  // The observer below keeps the raw connection pointer, so a reference is taken before it is
  // captured.
  g_object_ref(connection);
  // Events are repeated only after registration succeeded; each earlier failure returns before
  // this point.
  observe_events([connection](const std::string& name, const Json& payload) {
    g_dbus_connection_emit_signal(
        connection, nullptr, kAutomationPath, kAutomationInterface, "Event",
        g_variant_new("(ss)", shell::reply_text(name).c_str(), shell::reply_json(payload).c_str()),
        nullptr);
  });
  return Result<guint>::ok(id);
}

}  // namespace pimblet::script

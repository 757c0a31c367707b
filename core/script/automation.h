#pragma once
// Test-only remote control of the companion, present only with `--automation`: on the
// application's session-bus connection, object /com/pimblet/app/Automation, interface
// com.pimblet.app.Automation. Command(s name, s argsJson) → (s resultJson) runs a command
// as the companion's pimbletHost.invoke does; Evaluate(s script) → (s resultJson) evaluates
// in the companion's script context and answers the awaited value as JSON; a refusal, throw
// or rejection is a D-Bus error whose message is its text. Signal Event(s name,
// s payloadJson) repeats every event the companion receives.
#include <gio/gio.h>

#include <string>

#include "core/script/script_host.h"

namespace pimblet::script {

inline constexpr const char* kAutomationPath = "/com/pimblet/app/Automation";
inline constexpr const char* kAutomationInterface = "com.pimblet.app.Automation";
inline constexpr const char* kAutomationError = "com.pimblet.app.Automation.Error";

struct AutomationConfig {
  std::string label = "companion";
  const shell::CommandTable* commands = nullptr;
  const shell::Permissions* permissions = nullptr;
};

// Command's work: the answer as JSON text, or the refusal text (the channel's own for bad
// arguments, the permission set's, the command's).
void automation_command(const AutomationConfig& config, const std::string& name,
                        const std::string& args_json, JsonDone done);

// Exports the object on `connection` and starts repeating events; the registration id, or
// why the object could not be exported.
Result<guint> export_automation(GDBusConnection* connection, AutomationConfig config);

}  // namespace pimblet::script

#pragma once
// One JavaScriptCore context of the script host: its globals (see script_prelude.cc), its
// timers on one GLib source of the default main context, and the promises it waits on.
// Dropping it removes its timers; an answer that arrives for it afterwards is dropped, and
// its native functions do nothing once it is gone.
#include <jsc/jsc.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/script_host.h"
#include "core/script/timer_queue.h"

namespace pimblet::script {

// What the script may reach: the command table and permission set it calls with, under its
// window's label, and the folders fetch may read.
struct ContextScope {
  std::string label;
  const shell::CommandTable* commands = nullptr;
  const shell::Permissions* permissions = nullptr;
  std::vector<std::filesystem::path> asset_roots;
};

// What a call into the script threw.
struct Thrown {
  std::string message;  // the error's message alone
  std::string report;   // name, message and backtrace, as logged
};

struct ScriptContext {
  ContextScope scope;
  JSCContext* js = nullptr;
  // Returned by the prelude.
  JSCValue* deliver = nullptr;
  JSCValue* settle = nullptr;
  TimerQueue timers;
  std::map<std::uint32_t, JSCValue*> timer_callbacks;
  GSource* timer_source = nullptr;
  std::int64_t time_origin = 0;  // performance.now() counts from here
  // While set, what the script throws out of a call is kept here instead of being logged.
  std::optional<Thrown>* capture = nullptr;
  std::map<std::uint64_t, JsonDone> evaluations;  // automation values still awaited
  std::uint64_t last_evaluation = 0;

  ScriptContext() = default;
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;
  ~ScriptContext();
};

// A fresh context with the host's globals installed, or why it could not be made.
Result<std::shared_ptr<ScriptContext>> make_script_context(ContextScope scope);

// Runs `source` as a classic script; what it threw, if it did.
std::optional<Thrown> run_script(ScriptContext& context, const std::string& source,
                                 const std::string& uri);

// Calls the script's onEvent function with the name and the payload as a value.
void deliver_to_script(ScriptContext& context, const std::string& name, const Json& payload);

// See evaluate_json.
void evaluate_in_script(const std::shared_ptr<ScriptContext>& context, const std::string& source,
                        JsonDone done);

// "[SCRIPT] Uncaught <report>" in the log, under the page's target.
void log_uncaught(const std::string& label, const std::string& report);

}  // namespace pimblet::script

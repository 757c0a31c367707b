#pragma once
// The companion's script host: one JavaScriptCore context (JSC's GLib API) on the default
// main context, running the companion's script as one classic script with only the globals
// it needs (pimbletHost.{label, invoke, onEvent}, timers, queueMicrotask, performance.now,
// console, a fetch limited to the app bundle and the avatar folders). Promise jobs run
// before control returns to the main loop after every call into the script: JSC drains
// them whenever the last API lock is let go. A script that throws while starting is loaded
// again in a fresh context, a few times a minute at most.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/shell/command_table.h"
#include "core/shell/reload_budget.h"
#include "core/shell/result.h"

namespace pimblet::script {

using shell::Json;

struct ScriptHostConfig {
  std::string label = "companion";
  // The script: a file of the page bundle ("/companion.js"), or, when that is empty, its
  // text.
  std::string resource_path;
  std::string script_text;
  const shell::CommandTable* commands = nullptr;
  const shell::Permissions* permissions = nullptr;
  // What `asset://localhost/…` may read (the avatar folders).
  std::vector<std::filesystem::path> asset_roots;
  // How often a script that fails to start is loaded again.
  shell::ReloadBudget budget;
  // Optional: false once the quick reloads are spent (the window would stand frozen on its
  // last frame), true as each later try starts.
  std::function<void(bool shown)> show_window;
};

// Starts the script (stopping a host already running).
void start_script_host(ScriptHostConfig config);
// Drops the context; its timers never fire and its pending answers are dropped.
void stop_script_host();
bool script_host_running();

// An event for the script: its onEvent function is called with (name, payload as a value)
// from the main loop, events in the order they came. Dropped while no script runs.
void deliver_event(const std::string& name, const Json& payload);

// Sees every event delivered to the script host, running or not (automation repeats them).
using EventObserver = std::function<void(const std::string& name, const Json& payload)>;
void observe_events(EventObserver observer);

// Evaluates `script` in the running context and waits for the value if it is a promise:
// `done` gets the value as JSON text ("null" for undefined), or the message of what was
// thrown or rejected. Called once, maybe before this returns.
using JsonDone = std::function<void(Result<std::string>)>;
void evaluate_json(const std::string& script, JsonDone done);

}  // namespace pimblet::script

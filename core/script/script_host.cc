#include "core/script/script_host.h"

#include <glib.h>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "core/app/identity.h"
#include "core/script/script_context.h"
#include "core/shell/app_bundle.h"
#include "core/shell/log.h"

namespace pimblet::script {

namespace {

struct HostState {
  std::optional<ScriptHostConfig> config;  // while a host runs or waits to start again
  std::shared_ptr<ScriptContext> context;
  guint retry = 0;
  bool window_hidden = false;
  std::deque<std::pair<std::string, Json>> events;
  guint events_idle = 0;
  EventObserver observer;
};

HostState& host() {
  static HostState h;
  return h;
}

void remove_source(guint& id) {
  if (id != 0) g_source_remove(id);
  id = 0;
}

void drop_context() {
  auto& h = host();
  // Events waiting for this context were meant for it; a new one reads its state afresh.
  h.events.clear();
  remove_source(h.events_idle);
  // Reset before the destructor runs: it may answer pending evaluations, whose callers
  // must already see no script running.
  std::shared_ptr<ScriptContext> old = std::move(h.context);
  h.context.reset();
}

void start_once();

gboolean retry_now(gpointer) {
  host().retry = 0;
  start_once();
  return G_SOURCE_REMOVE;
}

gboolean retry_slowly(gpointer) {
  auto& h = host();
  h.retry = 0;
  if (h.window_hidden && h.config && h.config->show_window) {
    h.window_hidden = false;
    h.config->show_window(true);
  }
  start_once();
  return G_SOURCE_REMOVE;
}

// The script could not start: tried again in a fresh context, at once a few times a minute,
// then at the budget's slow pace, as a page whose web process dies.
void failed_to_start(const std::string& why) {
  auto& h = host();
  drop_context();
  ScriptHostConfig& config = *h.config;
  auto plan = config.budget.plan(shell::ReloadBudget::Clock::now());
  std::string what =
      "[WINDOW] The " + config.label + " page's script failed to start (" + why + ")";
  std::string line =
      shell::reload_log_line(what, config.budget, plan, static_cast<bool>(config.show_window));
  if (!line.empty()) log::error(identity::kWindowsTarget, line);
  remove_source(h.retry);
  if (plan.delay == shell::ReloadBudget::Clock::duration::zero()) {
    // From the loop, not from inside the failed start.
    h.retry = g_idle_add(retry_now, nullptr);
    return;
  }
  if (config.show_window && !h.window_hidden) {
    h.window_hidden = true;
    config.show_window(false);
  }
  auto delay_ms = std::chrono::duration_cast<std::chrono::milliseconds>(plan.delay).count();
  h.retry = g_timeout_add(static_cast<guint>(delay_ms), retry_slowly, nullptr);
}

void start_once() {
  auto& h = host();
  if (!h.config) return;
  const ScriptHostConfig& config = *h.config;
  std::string source;
  std::string uri;
  if (!config.resource_path.empty()) {
    GBytes* bytes = shell::lookup_app_file(config.resource_path);
    if (bytes == nullptr) {
      failed_to_start("the page bundle has no " + config.resource_path);
      return;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    source.assign(data, size);
    g_bytes_unref(bytes);
    uri = std::string("pimblet://localhost") + config.resource_path;
  } else {
    source = config.script_text;
    uri = "pimblet://script/" + config.label;
  }
  auto made = make_script_context(
      ContextScope{config.label, config.commands, config.permissions, config.asset_roots});
  if (!made) {
    failed_to_start(made.error());
    return;
  }
  h.context = made.value();
  std::shared_ptr<ScriptContext> context = h.context;
  if (auto thrown = run_script(*context, source, uri)) {
    // Unless the start already replaced this context (a command it ran did), it failed.
    if (h.context == context) failed_to_start(thrown->report);
  }
}

gboolean flush_events(gpointer) {
  auto& h = host();
  h.events_idle = 0;
  std::shared_ptr<ScriptContext> context = h.context;
  // Events a handler sends meanwhile wait for the next turn of the loop.
  auto events = std::move(h.events);
  h.events.clear();
  for (auto& [name, payload] : events) {
    if (!context || h.context != context) break;
    deliver_to_script(*context, name, payload);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void start_script_host(ScriptHostConfig config) {
  stop_script_host();
  host().config = std::move(config);
  start_once();
}

void stop_script_host() {
  auto& h = host();
  remove_source(h.retry);
  drop_context();
  h.config.reset();
  h.window_hidden = false;
}

bool script_host_running() { return static_cast<bool>(host().context); }

void deliver_event(const std::string& name, const Json& payload) {
  auto& h = host();
  if (h.observer) h.observer(name, payload);
  if (!h.context) return;
  h.events.emplace_back(name, payload);
  // Delivered from the loop, never in the middle of the script's own call that sent it; at
  // the priority of the timers, so redraws do not hold events back.
  if (h.events_idle == 0) {
    h.events_idle = g_idle_add_full(G_PRIORITY_DEFAULT, flush_events, nullptr, nullptr);
  }
}

void observe_events(EventObserver observer) { host().observer = std::move(observer); }

void evaluate_json(const std::string& script, JsonDone done) {
  std::shared_ptr<ScriptContext> context = host().context;
  if (!context) {
    done(Result<std::string>::fail("the companion's script is not running"));
    return;
  }
  evaluate_in_script(context, script, std::move(done));
}

}  // namespace pimblet::script

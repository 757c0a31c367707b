#include "core/activity/call_watch.h"

#include <glib.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <set>
#include <utility>

#include "core/shell/log.h"

namespace pimblet::activity {

namespace {

constexpr const char* kLogTarget = "pimblet_lib::activity";

}  // namespace

struct CallWatch::State {
  CallWatchConfig config;
  std::function<void(bool)> on_change;
  bool recording = false;
  pa_glib_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  guint retry = 0;
  bool ever_ready = false;
  bool told_missing = false;
  // One listing at a time; a change seen meanwhile asks for one more.
  bool listing = false;
  bool dirty = false;
  std::set<uint32_t> monitors;
  bool found = false;

  void set(bool value) {
    if (value == recording) return;
    recording = value;
    if (on_change) on_change(recording);
  }
};

namespace {

void connect_context(CallWatch::State* state);
void list_sources(CallWatch::State* state);

void drop_context(CallWatch::State* state) {
  if (state->context == nullptr) return;
  pa_context_set_state_callback(state->context, nullptr, nullptr);
  pa_context_set_subscribe_callback(state->context, nullptr, nullptr);
  pa_context_disconnect(state->context);
  pa_context_unref(state->context);
  state->context = nullptr;
  state->listing = false;
  state->dirty = false;
}

void on_output(pa_context*, const pa_source_output_info* info, int eol, void* data) {
  auto* state = static_cast<CallWatch::State*>(data);
  if (eol == 0 && info != nullptr) {
    if (info->corked == 0 && state->monitors.count(info->source) == 0) state->found = true;
    return;
  }
  state->listing = false;
  state->set(state->found);
  if (state->dirty) list_sources(state);
}

void on_source(pa_context* context, const pa_source_info* info, int eol, void* data) {
  auto* state = static_cast<CallWatch::State*>(data);
  if (eol == 0 && info != nullptr) {
    if (info->monitor_of_sink != PA_INVALID_INDEX) state->monitors.insert(info->index);
    return;
  }
  pa_operation* op = pa_context_get_source_output_info_list(context, on_output, state);
  if (op == nullptr) {
    state->listing = false;
    return;
  }
  pa_operation_unref(op);
}

void list_sources(CallWatch::State* state) {
  if (state->context == nullptr) return;
  if (state->listing) {
    state->dirty = true;
    return;
  }
  state->listing = true;
  state->dirty = false;
  state->monitors.clear();
  state->found = false;
  pa_operation* op = pa_context_get_source_info_list(state->context, on_source, state);
  if (op == nullptr) {
    state->listing = false;
    return;
  }
  pa_operation_unref(op);
}

void on_event(pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
  list_sources(static_cast<CallWatch::State*>(data));
}

gboolean retry_now(gpointer data) {
  auto* state = static_cast<CallWatch::State*>(data);
  state->retry = 0;
  connect_context(state);
  return G_SOURCE_REMOVE;
}

void on_state(pa_context* context, void* data) {
  auto* state = static_cast<CallWatch::State*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      if (state->told_missing && state->ever_ready) {
        pimblet::log::warn(kLogTarget, "[APP] The sound server is back; calls are followed again");
      }
      state->ever_ready = true;
      state->told_missing = false;
      pa_context_set_subscribe_callback(context, on_event, state);
      pa_operation* op = pa_context_subscribe(
          context,
          static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                              PA_SUBSCRIPTION_MASK_SOURCE),
          nullptr, nullptr);
      if (op != nullptr) pa_operation_unref(op);
      list_sources(state);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      if (!state->told_missing) {
        state->told_missing = true;
        std::string reason = pa_strerror(pa_context_errno(context));
        // Losing a server is news; having none (many desktops) is only noted for a debug run.
        if (state->ever_ready) {
          pimblet::log::warn(kLogTarget, "[APP] The sound server went away (" + reason +
                                             "); reminders do not wait for calls until it is back");
        } else {
          pimblet::log::info(kLogTarget, "[APP] No sound server to tell calls by (" + reason +
                                             "); reminders do not wait for calls");
        }
      }
      drop_context(state);
      state->set(false);
      state->retry =
          g_timeout_add_seconds(static_cast<guint>(state->config.retry_seconds), retry_now, state);
      break;
    }
    default:
      break;
  }
}

void connect_context(CallWatch::State* state) {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pimblet");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.pimblet.app");
  state->context =
      pa_context_new_with_proplist(pa_glib_mainloop_get_api(state->loop), "Pimblet", props);
  pa_proplist_free(props);
  pa_context_set_state_callback(state->context, on_state, state);
  const char* server = state->config.server.empty() ? nullptr : state->config.server.c_str();
  // Never start a sound server just to look at it.
  // A refusal may already have reached on_state, which drops the context.
  if (pa_context_connect(state->context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
      state->context != nullptr) {
    on_state(state->context, state);
  }
}

}  // namespace

CallWatch::~CallWatch() {
  if (!state) return;
  if (state->retry != 0) g_source_remove(state->retry);
  drop_context(state.get());
  if (state->loop != nullptr) pa_glib_mainloop_free(state->loop);
}

std::unique_ptr<CallWatch> watch_calls(const CallWatchConfig& config,
                                       std::function<void(bool)> on_change) {
  auto watch = std::make_unique<CallWatch>();
  watch->state = std::make_unique<CallWatch::State>();
  CallWatch::State* state = watch->state.get();
  state->config = config;
  if (state->config.retry_seconds < 1) state->config.retry_seconds = 1;
  state->on_change = std::move(on_change);
  state->loop = pa_glib_mainloop_new(nullptr);
  connect_context(state);
  return watch;
}

bool in_call(const CallWatch& watch) { return watch.state && watch.state->recording; }

}  // namespace pimblet::activity

// The web engine module: the one WebKit web context, its two schemes, web views wired to
// the command channel, and pages brought back when their web process dies.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <map>
#include <memory>

#include "core/app/identity.h"
#include "core/shell/app_bundle.h"
#include "core/shell/asset_scope.h"
#include "core/shell/log.h"
#include "core/shell/message_parts.h"
#include "core/shell/reload_budget.h"
#include "core/shell/task_runner.h"
#include "core/shell/web_module.h"
#include "core/shell/web_shell.h"

namespace pimblet::shell {

namespace {

constexpr const char* kResourcePrefix = kPageResourcePrefix;
constexpr const char* kChannel = "pimblet";

struct ModuleState {
  const ShellConfig* config = nullptr;
  WebKitWebContext* context = nullptr;
  MessageParts parts;
};

ModuleState& state() {
  static ModuleState s;
  return s;
}

WebKitWebView* web_view_of(const std::string& label) {
  GtkWidget* view = find_view(label);
  return view != nullptr ? WEBKIT_WEB_VIEW(view) : nullptr;
}

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  std::string prefix = std::string(kAppOrigin) + "/";
  return std::string_view(uri).rfind(prefix, 0) == 0;
}

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason) {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

// --- app scheme: the embedded pages, with the content security policy -------------------

void serve_app(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  GBytes* bytes = lookup_app_file(path);
  if (bytes == nullptr) {
    finish_with_status(request, 404, "Not Found");
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, content_type_for(path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- asset scheme: user avatar files beneath the allowed roots only ----------------------

struct AssetJob {
  std::string path;
  std::vector<std::filesystem::path> roots;
};

// Opening and reading happen on a worker thread: a file that blocks (a FIFO, a slow
// mount) must never stall the main loop.
void read_asset_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* job = static_cast<const AssetJob*>(data);
  auto* asset = new AssetBytes(read_asset(job->path, job->roots));
  g_task_return_pointer(
      task, asset, +[](gpointer p) { delete static_cast<AssetBytes*>(p); });
}

// Back on the main loop: answer the request the task kept alive.
void finish_asset(GObject*, GAsyncResult* result, gpointer user_data) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(user_data);
  std::unique_ptr<AssetBytes> asset(
      static_cast<AssetBytes*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (!asset || asset->status != 200) {
    int status = asset ? asset->status : 404;
    finish_with_status(request, status, status == 404 ? "Not Found" : "Forbidden");
    g_object_unref(request);
    return;
  }
  auto size = static_cast<gint64>(asset->bytes.size());
  auto* owned = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), +[](gpointer p) { delete static_cast<std::string*>(p); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, content_type_for(asset->path.string()));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // fetch() from the app page sends Origin pimblet://localhost.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto* job = new AssetJob{path ? path : "", state().config->asset_roots};
  GTask* task = g_task_new(nullptr, nullptr, finish_asset, g_object_ref(request));
  g_task_set_task_data(
      task, job, +[](gpointer p) { delete static_cast<AssetJob*>(p); });
  g_task_run_in_thread(task, read_asset_in_thread);
  g_object_unref(task);
}

// --- command channel ------------------------------------------------------------------

class ScriptReply final : public Reply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    if (!settled()) on_reject("the command ended without an answer");
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

 protected:
  void on_resolve(Json value) override {
    // The reply crosses to the web process as JSON text: a JS object built here would be
    // re-serialised on the way and lose its key order.
    on_resolve_json_text(reply_json(value));
  }
  void on_resolve_json_text(const std::string& text) override {
    JSCValue* js = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, js);
    g_object_unref(js);
  }
  // `message` is already whole and valid UTF-8 (Reply::reject): WebKit would cut it at a
  // NUL, and turn text it cannot decode into a resolved `undefined`.
  void on_reject(std::string message) override {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// A message's JSON text, or why it cannot be read; nothing yet while its parts come in.
struct MessageText {
  std::shared_ptr<const std::string> text;
  std::string refusal;
  bool incomplete = false;
};

// A property of `object` as a number, NaN when it is missing or not a number.
double number_property(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  double out = jsc_value_is_number(v) ? jsc_value_to_double(v) : NAN;
  g_object_unref(v);
  return out;
}

// A part of a long message (see channel_guard_script): {part: {id, index, count}, text}.
// The text is read as it is, a string, never turned into JSON here.
MessageText message_part(const std::string& label, JSCValue* message) {
  MessageText out;
  JSCValue* part = jsc_value_object_get_property(message, "part");
  JSCValue* text = jsc_value_object_get_property(message, "text");
  if (!jsc_value_is_object(part) || !jsc_value_is_string(text)) {
    out.refusal = "a part of a command message must be {part: {id, index, count}, text}";
  } else {
    PartHeader header{number_property(part, "id"), number_property(part, "index"),
                      number_property(part, "count")};
    std::unique_ptr<char, decltype(&g_free)> chars(jsc_value_to_string(text), g_free);
    auto step = state().parts.add(label, header, chars ? chars.get() : "");
    if (step.state == MessageParts::State::Refused) {
      out.refusal = std::move(step.text);
    } else if (step.state == MessageParts::State::Incomplete) {
      out.incomplete = true;
    } else {
      out.text = std::make_shared<const std::string>(std::move(step.text));
    }
  }
  g_object_unref(part);
  g_object_unref(text);
  return out;
}

MessageText message_text(const std::string& label, JSCValue* message) {
  if (jsc_value_is_object(message) && jsc_value_object_has_property(message, "part") &&
      !jsc_value_object_has_property(message, "cmd")) {
    return message_part(label, message);
  }
  MessageText out;
  std::unique_ptr<char, decltype(&g_free)> json(jsc_value_to_json(message, 0), g_free);
  if (!json) {
    out.refusal = "a command message must be a value JSON can hold";
    return out;
  }
  out.text = std::make_shared<const std::string>(json.get());
  return out;
}

void dispatch_message(const std::string& label, const Result<CommandMessage>& request,
                      const ReplyPtr& out) {
  if (!request) {
    out->reject(request.error());
    return;
  }
  CallContext ctx{label};
  dispatch(*state().config->commands, *state().config->permissions, ctx, request.value().cmd,
           request.value().args, out);
}

gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  const std::string& label = *static_cast<std::string*>(user_data);
  auto out = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));

  // Only our own pages may call: the view must still be showing the app scheme.
  WebKitWebView* view = web_view_of(label);
  if (view == nullptr || !is_app_uri(webkit_web_view_get_uri(view))) {
    out->reject("commands are accepted only from the application's own pages");
    return TRUE;
  }
  MessageText read = message_text(label, message);
  if (!read.refusal.empty()) {
    out->reject(read.refusal);
    return TRUE;
  }
  if (read.incomplete) {
    out->resolve(nullptr);
    return TRUE;
  }
  std::shared_ptr<const std::string> text = std::move(read.text);
  if (text->size() > kMaxMessageBytes) {
    out->reject(message_too_large(text->size()));
    return TRUE;
  }
  if (text->size() <= kParseInlineBytes) {
    dispatch_message(label, parse_command_message(*text), out);
    return TRUE;
  }
  auto parsed = std::make_shared<std::optional<Result<CommandMessage>>>();
  run_in_background_then(
      [parsed, text] { *parsed = parse_command_message(*text); },
      [parsed, label, out] {
        dispatch_message(
            label,
            parsed->value_or(Result<CommandMessage>::fail("the command message could not be read")),
            out);
      });
  return TRUE;
}

// Refuse every navigation that would leave the app scheme, including new windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_app_uri(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// --- a page whose web process died is loaded again ------------------------------------

struct PageRevival {
  std::string label;
  std::string uri;
  WebKitWebView* view = nullptr;
  ReloadBudget budget;
  guint retry = 0;          // the pending slow reload
  bool hid_window = false;  // its window was shown when the page was lost
  ~PageRevival() {
    if (retry != 0) g_source_remove(retry);
  }
};

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

gboolean reload_slowly(gpointer data) {
  auto* revival = static_cast<PageRevival*>(data);
  revival->retry = 0;
  // Shown before the page starts: it reads at start whether its window is shown.
  if (revival->hid_window) {
    if (GtkWindow* window = find_window(revival->label)) gtk_widget_show(GTK_WIDGET(window));
    revival->hid_window = false;
  }
  webkit_web_view_load_uri(revival->view, revival->uri.c_str());
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* revival = static_cast<PageRevival*>(data);
  state().parts.forget(revival->label);
  std::string what =
      "[WINDOW] The " + revival->label + " page's web process " + termination_text(reason);
  auto plan = revival->budget.plan(ReloadBudget::Clock::now());
  std::string line = reload_log_line(what, revival->budget, plan, true);
  if (!line.empty()) log::error(identity::kWindowsTarget, line);
  if (plan.delay == ReloadBudget::Clock::duration::zero()) {
    // The page reads its state afresh from the database when it starts.
    webkit_web_view_load_uri(view, revival->uri.c_str());
    return;
  }
  // Without its page the window would stand frozen on its last frame: hidden until the
  // next try.
  GtkWindow* window = find_window(revival->label);
  if (window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window))) {
    gtk_widget_hide(GTK_WIDGET(window));
    revival->hid_window = true;
  }
  if (revival->retry != 0) g_source_remove(revival->retry);
  auto delay_ms = std::chrono::duration_cast<std::chrono::milliseconds>(plan.delay).count();
  revival->retry = g_timeout_add(static_cast<guint>(delay_ms), reload_slowly, revival);
}

// Checks a message inside the page before WebKit serialises it: serialising a value some
// thousands of levels deep takes the web process down, and one too long would cross to
// the core only to be refused. A long message crosses as its JSON text in parts (see
// message_parts.h), one long message at a time. The core checks everything again.
std::string channel_guard_script() {
  std::string script = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.pimblet;
  if (!handler) return;
  const proto = Object.getPrototypeOf(handler);
  const post = proto.postMessage;
  // The refusal, or a length in UTF-16 units: never more than the UTF-8 bytes. Iterative:
  // the values it guards against are too deep to recurse on.
  const measure = (message) => {
    const stack = [[message, 1]];
    let length = 0;
    while (stack.length > 0) {
      const [item, depth] = stack.pop();
      length += typeof item === "string" ? item.length + 2 : 1;
      if (length > MAX_BYTES) return TOO_LARGE;
      if (item === null || typeof item !== "object") continue;
      if (depth > MAX_DEPTH) return TOO_DEEP;
      for (const child of Array.isArray(item) ? item : Object.values(item)) {
        stack.push([child, depth + 1]);
      }
    }
    return length;
  };
  const refuse = (text) => Promise.reject(new Error(text));
  let lastId = 0;
  let queue = Promise.resolve();
  const sendInParts = (target, text) => {
    const id = ++lastId;
    const parts = [];
    for (let at = 0; at < text.length; ) {
      let end = Math.min(text.length, at + PART_UNITS);
      // A surrogate pair stays in one part.
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
      parts.push(text.slice(at, end));
      at = end;
    }
    const send = async () => {
      let reply;
      for (let index = 0; index < parts.length; index++) {
        const part = { part: { id, index, count: parts.length }, text: parts[index] };
        reply = await post.call(target, part);
      }
      return reply;
    };
    const sent = queue.then(send, send);
    queue = sent.catch(() => undefined);
    return sent;
  };
  proto.postMessage = function (message) {
    const length = measure(message);
    if (typeof length === "string") return refuse(length);
    if (length <= INLINE_BYTES) return post.call(this, message);
    let text;
    try {
      text = JSON.stringify(message);
    } catch (error) {
      return Promise.reject(error);
    }
    if (text.length * 3 > MAX_BYTES) {
      const bytes = new Blob([text]).size;
      if (bytes > MAX_BYTES) {
        return refuse(TOO_LARGE + "; this one is " + (bytes / 1048576).toFixed(1) + " MB");
      }
    }
    return sendInParts(this, text);
  };
})();
)JS";
  auto put = [&script](std::string_view name, const std::string& value) {
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name, at)) {
      script.replace(at, name.size(), value);
      at += value.size();
    }
  };
  // The message object wraps the arguments: one level more than they may use.
  put("MAX_DEPTH", std::to_string(kMaxArgumentDepth + 1));
  put("MAX_BYTES", std::to_string(kMaxMessageBytes));
  put("INLINE_BYTES", std::to_string(kParseInlineBytes));
  put("PART_UNITS", std::to_string(kMessagePartUnits));
  put("TOO_DEEP", Json("invalid args: arguments may nest at most " +
                       std::to_string(kMaxArgumentDepth) + " levels deep")
                      .dump());
  put("TOO_LARGE",
      Json("a command message may be at most " + std::to_string(kMaxMessageMegabytes) + " MB")
          .dump());
  return script;
}

std::string events_script(const std::string& label) {
  Json quoted = label;
  return "(() => {\n"
         "  const listeners = new Map();\n"
         "  window.__pimblet = {\n"
         "    label: " +
         quoted.dump() +
         ",\n"
         "    listeners,\n"
         "    dispatch(event, payload) {\n"
         "      const set = listeners.get(event);\n"
         "      if (!set) return;\n"
         "      for (const handler of [...set]) {\n"
         "        try { handler(payload); } catch (error) { console.error(error); }\n"
         "      }\n"
         "    },\n"
         "  };\n"
         "})();\n" +
         channel_guard_script();
}

// The one web context of the program.
WebKitWebContext* web_context() {
  auto& s = state();
  if (s.context != nullptr) return s.context;
  // Nothing of ours lives in web storage: an ephemeral context writes nothing to disk.
  s.context = webkit_web_context_new_ephemeral();
  // Local pages that never browse: the smallest memory caches, no page or process cache,
  // so a closed settings window takes its web process with it.
  webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(s.context, "pimblet", serve_app, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(s.context, "asset", serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "pimblet");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "pimblet");
  webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");

  if (s.config->automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "Pimblet");
                       webkit_application_info_set_version(info, 1, 3, 5);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer) {
                                          auto& f = state().config->automation_view;
                                          GtkWidget* view = f ? f() : nullptr;
                                          return view ? WEBKIT_WEB_VIEW(view) : nullptr;
                                        }),
                                        nullptr);
                     }),
                     nullptr);
  }
  return s.context;
}

GtkWidget* create_page_view(const std::string& label, const std::string& page,
                            const ViewOptions& options) {
  auto& s = state();
  // One content manager per view: the channel's handler then knows which window called.
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(events_script(label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kChannel, nullptr);
  g_signal_connect_data(
      ucm, "script-message-with-reply-received::pimblet", G_CALLBACK(on_command),
      new std::string(label),
      +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));

  WebKitSettings* settings = webkit_settings_new();
  // Software rendering costs the same CPU here and saves memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Unused by the pages: no canvas 3D, no back and forward navigation.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  WebKitWebsitePolicies* policies =
      options.autoplay
          ? webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr)
          : webkit_website_policies_new();

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "user-content-manager", ucm,
                   "settings", settings, "website-policies", policies,
                   "is-controlled-by-automation", s.config->automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  g_object_unref(settings);
  g_object_unref(policies);

  if (options.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // No context menu: the pages are an application, not documents.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) { return TRUE; }),
                   nullptr);
  std::string uri = std::string(kAppOrigin) + "/" + page;
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
      new PageRevival{label, uri, view, ReloadBudget{}},
      +[](gpointer data, GClosure*) { delete static_cast<PageRevival*>(data); }, GConnectFlags(0));
  webkit_web_view_load_uri(view, uri.c_str());
  return GTK_WIDGET(view);
}

void init_module(const ShellConfig* config) {
  state().config = config;
  // Sets WebKit up on GTK's loop even when the script host started JavaScriptCore first
  // without naming the main thread (see init_web_shell).
  g_type_class_unref(g_type_class_ref(webkit_web_context_get_type()));
  if (config->automation) web_context();
}

void deliver_event(GtkWidget* widget, const std::string& event, const std::string& payload) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (!is_app_uri(webkit_web_view_get_uri(view))) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  // Arguments travel as values, so no text is ever spliced into the script.
  webkit_web_view_call_async_javascript_function(
      view, "if (window.__pimblet) window.__pimblet.dispatch(event, JSON.parse(payload));", -1,
      g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void forget_window(const std::string& label) { state().parts.forget(label); }

// With its last web view gone, the context goes too, and WebKit's network and web
// processes end with it. The next window makes a fresh one. WebDriver keeps its context
// for the whole run.
void release_context() {
  auto& s = state();
  if (s.context == nullptr || s.config->automation) return;
  // The view that held the context may still be being torn down; it keeps its own reference.
  g_object_unref(s.context);
  s.context = nullptr;
}

}  // namespace

}  // namespace pimblet::shell

extern "C" const pimblet::shell::WebModule* pimblet_web_module() {
  using namespace pimblet::shell;
  static const WebModule module{init_module, create_page_view, deliver_event, forget_window,
                                release_context};
  return &module;
}

/*
 * Creates and drives one JavaScriptCore context for the script host. make_script_context evaluates
 * the prelude, which must produce a function; calling that function with the natives object
 * returns deliver and settle, which are kept for later calls. Native functions, timers and pending
 * promises hold only weak pointers to the ScriptContext, so once it is dropped they return
 * undefined or settle into nothing. Timers sit in a TimerQueue served by one GLib source whose
 * ready time follows the earliest due timer. Commands go through shell::dispatch with a
 * PromiseReply, and a throw out of any call is either kept by the active Capture or logged as
 * uncaught.
 */
#include "core/script/script_context.h"

#include <functional>
#include <utility>

#include "core/app/identity.h"
#include "core/script/script_prelude.h"
#include "core/shell/app_bundle.h"
#include "core/shell/asset_scope.h"
#include "core/shell/log.h"
#include "core/shell/task_runner.h"

namespace pimblet::script {

namespace {

using Owner = std::weak_ptr<ScriptContext>;

// --- values ---------------------------------------------------------------------------

struct ValueRef {
  JSCValue* value;
  // Takes over the reference it is given, null included, so a failed evaluate or call can be
  // wrapped too; copying is deleted so the reference is dropped only once.
  explicit ValueRef(JSCValue* v) : value(v) {}
  ValueRef(const ValueRef&) = delete;
  ValueRef& operator=(const ValueRef&) = delete;
  ~ValueRef() {
    if (value != nullptr) g_object_unref(value);
  }
};

// An absent argument list or an index past its end gives null, so a script that passes fewer
// arguments gets the defaults of the helpers below.
JSCValue* arg(GPtrArray* args, guint index) {
  return args != nullptr && index < args->len ? static_cast<JSCValue*>(args->pdata[index])
                                              : nullptr;
}

std::string string_arg(GPtrArray* args, guint index) {
  JSCValue* v = arg(args, index);
  // A missing or non-string argument becomes "" and is not converted, so invoke(42) sends an empty
  // message.
  if (v == nullptr || !jsc_value_is_string(v)) return {};
  char* text = jsc_value_to_string(v);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

double number_arg(GPtrArray* args, guint index) {
  JSCValue* v = arg(args, index);
  // A non-number reads as 0; for example, setTimeout(fn, "10") gets a delay of 0.
  return v != nullptr && jsc_value_is_number(v) ? jsc_value_to_double(v) : 0;
}

void set(JSCValue* object, const char* name, JSCValue* value) {
  jsc_value_object_set_property(object, name, value);
  // set consumes value: callers pass a fresh reference and must not unref it themselves.
  g_object_unref(value);
}

// An ArrayBuffer that owns `bytes`: the script may write into it.
JSCValue* array_buffer(JSCContext* js, std::string bytes) {
  // The string stays on the heap until the ArrayBuffer's destroy callback deletes it, so the
  // buffer's memory outlives this call.
  auto* owned = new std::string(std::move(bytes));
  return jsc_value_new_array_buffer(
      js, owned->data(), owned->size(), +[](gpointer p) { delete static_cast<std::string*>(p); },
      owned);
}

Thrown thrown_from(JSCException* exception) {
  Thrown out;
  const char* name = jsc_exception_get_name(exception);
  const char* message = jsc_exception_get_message(exception);
  const char* backtrace = jsc_exception_get_backtrace_string(exception);
  out.message = message != nullptr ? message : "";
  // Example: name "TypeError" and message "x is undefined" give "TypeError: x is undefined", with
  // a non-empty backtrace on the next line; a missing name shows as "Error".
  out.report = std::string(name != nullptr ? name : "Error") + ": " + out.message;
  if (backtrace != nullptr && *backtrace != '\0') out.report += std::string("\n") + backtrace;
  return out;
}

// --- native functions -------------------------------------------------------------------

using NativeFn = std::function<JSCValue*(ScriptContext&, GPtrArray*)>;

struct NativeBinding {
  Owner owner;
  JSCContext* js;  // alive whenever the function is called: it runs in it
  NativeFn fn;
};

// A function that returns null, an owner that is gone and a caught exception all produce
// undefined, so the script always gets a value back.
JSCValue* call_native(GPtrArray* args, gpointer data) {
  auto* binding = static_cast<NativeBinding*>(data);
  std::shared_ptr<ScriptContext> owner = binding->owner.lock();
  if (owner) {
    // Called from the script inside a GLib callback: nothing may be thrown past here.
    try {
      if (JSCValue* out = binding->fn(*owner, args)) return out;
    } catch (const std::exception& e) {
      log::error(identity::kLogTarget,
                 "[APP] The script host failed inside a call: " + shell::exception_message(e));
    }
  }
  return jsc_value_new_undefined(binding->js);
}

JSCValue* native_function(const std::shared_ptr<ScriptContext>& context, const char* name,
                          NativeFn fn) {
  // The binding belongs to the function value and is deleted by JSC's destroy notify; its owner is
  // weak, so a function the script keeps does not keep the context alive.
  auto* binding = new NativeBinding{context, context->js, std::move(fn)};
  return jsc_value_new_function_variadic(
      context->js, name, G_CALLBACK(call_native), binding,
      +[](gpointer p) { delete static_cast<NativeBinding*>(p); }, JSC_TYPE_VALUE);
}

// --- promises -------------------------------------------------------------------------

// The functions that settle a promise made for the script. Settling once the context is
// gone does nothing: an answer must never run script in a dropped context.
class PendingPromise {
 public:
  using MakeValue = std::function<JSCValue*(JSCContext*)>;  // returns a new reference

  PendingPromise(Owner owner, JSCValue* resolve, JSCValue* reject)
      : owner_(std::move(owner)), resolve_(resolve), reject_(reject) {}
  PendingPromise(const PendingPromise&) = delete;
  PendingPromise& operator=(const PendingPromise&) = delete;
  ~PendingPromise() { release(); }

  // The first call settles and releases both functions; later calls find resolve_ null and do
  // nothing. If make returns null, for example JSON that could not be parsed, the promise is
  // rejected with a fixed message instead.
  void settle(bool fulfil, const MakeValue& make) {
    std::shared_ptr<ScriptContext> owner = owner_.lock();
    if (owner && resolve_ != nullptr) {
      JSCValue* value = make(owner->js);
      if (value == nullptr) {
        fulfil = false;
        value = jsc_value_new_string(owner->js, "the answer could not be read");
      }
      JSCValue* result =
          jsc_value_function_call(fulfil ? resolve_ : reject_, JSC_TYPE_VALUE, value, G_TYPE_NONE);
      if (result != nullptr) g_object_unref(result);
      g_object_unref(value);
    }
    release();
  }

 private:
  // The destructor also calls this, so a PendingPromise destroyed before settling leaves its
  // promise pending.
  void release() {
    if (resolve_ != nullptr) g_object_unref(resolve_);
    if (reject_ != nullptr) g_object_unref(reject_);
    resolve_ = reject_ = nullptr;
  }

  Owner owner_;
  JSCValue* resolve_;
  JSCValue* reject_;
};

struct Settlers {
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
};

// A new promise of the script's (returned to it) and what settles it.
std::pair<JSCValue*, std::shared_ptr<PendingPromise>> make_promise(
    const std::shared_ptr<ScriptContext>& context) {
  Settlers settlers;
  // A promise executor runs synchronously inside jsc_value_new_promise, so the stack-local
  // settlers is filled before the return; the extra references keep resolve and reject alive after
  // the executor.
  JSCValue* promise = jsc_value_new_promise(
      context->js,
      +[](JSCValue* resolve, JSCValue* reject, gpointer data) {
        auto* out = static_cast<Settlers*>(data);
        out->resolve = JSC_VALUE(g_object_ref(resolve));
        out->reject = JSC_VALUE(g_object_ref(reject));
      },
      &settlers);
  return {promise, std::make_shared<PendingPromise>(context, settlers.resolve, settlers.reject)};
}

// A command's answer for the script: resolves with the value, made from its JSON text;
// rejects with the refusal as a string.
class PromiseReply final : public shell::Reply {
 public:
  explicit PromiseReply(std::shared_ptr<PendingPromise> promise) : promise_(std::move(promise)) {}
  // If dispatch lets go without an answer, the script's promise is rejected instead of hanging.
  ~PromiseReply() override {
    if (!settled()) on_reject("the command ended without an answer");
  }

 protected:
  void on_resolve(Json value) override { on_resolve_json_text(shell::reply_json(value)); }
  void on_resolve_json_text(const std::string& text) override {
    // settle calls make before it returns, so capturing text by reference is enough.
    promise_->settle(true,
                     [&](JSCContext* js) { return jsc_value_new_from_json(js, text.c_str()); });
  }
  void on_reject(std::string message) override {
    promise_->settle(false,
                     [&](JSCContext* js) { return jsc_value_new_string(js, message.c_str()); });
  }

 private:
  std::shared_ptr<PendingPromise> promise_;
};

// A parse failure is rejected first, then a missing command table or permission set; only then
// does the message reach dispatch.
void dispatch_message(const ContextScope& scope, const Result<shell::CommandMessage>& message,
                      const shell::ReplyPtr& reply) {
  if (!message) {
    reply->reject(message.error());
    return;
  }
  if (scope.commands == nullptr || scope.permissions == nullptr) {
    reply->reject("the script host has no commands to run");
    return;
  }
  shell::dispatch(*scope.commands, *scope.permissions, shell::CallContext{scope.label},
                  message.value().cmd, message.value().args, reply);
}

// --- the natives ------------------------------------------------------------------------

void reschedule(ScriptContext& context) {
  // A ready time of -1 disarms the source when no timer is queued; otherwise the source wakes at
  // the next due monotonic time in microseconds.
  auto due = context.timers.next_due();
  g_source_set_ready_time(context.timer_source, due ? *due : -1);
}

// One due timer per dispatch, each its own call into the script, so other sources of the
// main loop get their turn between them as between a browser's tasks.
gboolean run_due_timer(gpointer data) {
  // data is the heap Owner set in make_script_context; once the context is gone, the source
  // removes itself.
  std::shared_ptr<ScriptContext> context = static_cast<Owner*>(data)->lock();
  if (!context) return G_SOURCE_REMOVE;
  auto id = context->timers.take_due(g_get_monotonic_time());
  // Rearming before the callback runs keeps the next due timer scheduled even if the callback
  // throws or clears timers.
  reschedule(*context);
  // The source may wake with nothing due, or with an id whose callback clearTimer already removed.
  if (!id) return G_SOURCE_CONTINUE;
  auto it = context->timer_callbacks.find(*id);
  if (it == context->timer_callbacks.end()) return G_SOURCE_CONTINUE;
  // The extra reference keeps the callback alive through the call, even after the erase below or
  // the callback's own clearTimer drops the map's reference.
  JSCValue* callback = JSC_VALUE(g_object_ref(it->second));
  // After take_due, a repeating timer is back in the queue and keeps its callback, while a
  // one-shot timer is no longer there.
  if (!context->timers.contains(*id)) {
    // A timeout runs once: its id is free from now on.
    g_object_unref(it->second);
    context->timer_callbacks.erase(it);
  }
  JSCValue* result = jsc_value_function_call(callback, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(callback);
  return G_SOURCE_CONTINUE;
}

JSCValue* add_timer(ScriptContext& context, GPtrArray* args) {
  JSCValue* callback = arg(args, 0);
  if (callback == nullptr || !jsc_value_is_function(callback)) {
    return jsc_value_new_undefined(context.js);
  }
  // Script milliseconds become microseconds: a delay of 1.5 gives 1500; a missing delay gives 0.
  auto delay_us = static_cast<TimerQueue::Micros>(number_arg(args, 1) * 1000);
  JSCValue* repeat = arg(args, 2);
  // Any truthy third argument makes the timer repeat.
  bool repeats = repeat != nullptr && jsc_value_to_boolean(repeat);
  std::uint32_t id = context.timers.add(g_get_monotonic_time(), delay_us, repeats);
  context.timer_callbacks[id] = JSC_VALUE(g_object_ref(callback));
  reschedule(context);
  return jsc_value_new_number(context.js, id);
}

JSCValue* clear_timer(ScriptContext& context, GPtrArray* args) {
  // An id not in the queue leaves the schedule as it is; the callback map is checked separately,
  // and the null return reaches the script as undefined.
  auto id = static_cast<std::uint32_t>(number_arg(args, 0));
  if (context.timers.remove(id)) reschedule(context);
  auto it = context.timer_callbacks.find(id);
  if (it != context.timer_callbacks.end()) {
    g_object_unref(it->second);
    context.timer_callbacks.erase(it);
  }
  return nullptr;
}

JSCValue* invoke(const std::shared_ptr<ScriptContext>& context, GPtrArray* args) {
  // The text is shared so the worker closure and the main-loop closure read one copy.
  auto text = std::make_shared<const std::string>(string_arg(args, 0));
  auto [promise, pending] = make_promise(context);
  auto reply = std::make_shared<PromiseReply>(std::move(pending));
  // Messages up to kParseInlineBytes are parsed and dispatched at once; longer ones are parsed on
  // a worker and dispatched back on the main loop. In both cases the promise is returned right
  // away.
  if (text->size() <= shell::kParseInlineBytes) {
    dispatch_message(context->scope, shell::parse_command_message(*text), reply);
    return promise;
  }
  auto parsed = std::make_shared<std::optional<Result<shell::CommandMessage>>>();
  shell::run_in_background_then([parsed, text] { *parsed = shell::parse_command_message(*text); },
                                [parsed, scope = context->scope, reply] {
                                  dispatch_message(
                                      scope,
                                      parsed->value_or(Result<shell::CommandMessage>::fail(
                                          "the command message could not be read")),
                                      reply);
                                });
  return promise;
}

// fetch's answer before the prelude makes a Response of it: {status, body} or {refused}.
JSCValue* fetch_answer(JSCContext* js, int status, std::string body) {
  JSCValue* answer = jsc_value_new_object(js, nullptr, nullptr);
  set(answer, "status", jsc_value_new_number(js, status));
  set(answer, "body", array_buffer(js, std::move(body)));
  return answer;
}

JSCValue* fetch_refusal(JSCContext* js, const std::string& url) {
  JSCValue* answer = jsc_value_new_object(js, nullptr, nullptr);
  std::string text =
      shell::reply_text("fetch refused: " + url + " is outside the app and avatar folders");
  set(answer, "refused", jsc_value_new_string(js, text.c_str()));
  return answer;
}

// Every outcome fulfils the promise, a refusal included, which arrives as a {refused} object.
JSCValue* fetch(const std::shared_ptr<ScriptContext>& context, GPtrArray* args) {
  std::string url = string_arg(args, 0);
  auto [promise, pending] = make_promise(context);
  // Any URL that does not parse as a local app or asset URL is refused.
  auto local = shell::parse_local_url(url);
  if (!local) {
    pending->settle(true, [&](JSCContext* js) { return fetch_refusal(js, url); });
    return promise;
  }
  if (local->scheme == shell::LocalScheme::App) {
    // The bundle is in memory: nothing to wait for. Copied: resources may lie in
    // read-only memory, and the script may write into its buffer.
    GBytes* bytes = shell::lookup_app_file(local->path);
    std::string body;
    if (bytes != nullptr) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      body.assign(data, size);
      g_bytes_unref(bytes);
    }
    // A file missing from the bundle answers 404 with an empty body.
    int status = bytes != nullptr ? 200 : 404;
    pending->settle(true,
                    [&](JSCContext* js) { return fetch_answer(js, status, std::move(body)); });
    return promise;
  }
  // User files are opened and read on a worker thread, exactly as the asset scheme reads
  // them; the promise settles back on the main loop.
  auto file = std::make_shared<shell::AssetBytes>();
  // The roots are copied into the worker closure, so the worker uses nothing of the context.
  shell::run_in_background_then(
      [file, path = local->path, roots = context->scope.asset_roots] {
        *file = shell::read_asset(path, roots);
      },
      [file, url, pending = pending] {
        pending->settle(true, [&](JSCContext* js) {
          // A 403 for a path outside the roots becomes a refusal; any other status that is not 200
          // carries an empty body.
          if (file->status == 403 && file->outside) return fetch_refusal(js, url);
          return fetch_answer(js, file->status,
                              file->status == 200 ? std::move(file->bytes) : std::string());
        });
      });
  return promise;
}

// A body's text as UTF-8 decodes it: a byte-order mark dropped, bad bytes as U+FFFD.
JSCValue* utf8_text(ScriptContext& context, GPtrArray* args) {
  JSCValue* buffer = arg(args, 0);
  if (buffer == nullptr || !jsc_value_is_array_buffer(buffer)) {
    return jsc_value_new_string(context.js, "");
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(jsc_value_array_buffer_get_data(buffer, &size));
  // A null data pointer, as for an empty buffer, becomes an empty view.
  std::string_view bytes(data != nullptr ? data : "", data != nullptr ? size : 0);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string text = shell::reply_text(bytes);
  return jsc_value_new_string(context.js, text.c_str());
}

// Builds the object passed to the prelude's setup function: the label, the nesting limit and its
// message, the numeric log levels by name, and the native functions.
JSCValue* make_natives(const std::shared_ptr<ScriptContext>& context) {
  JSCContext* js = context->js;
  JSCValue* native = jsc_value_new_object(js, nullptr, nullptr);
  set(native, "label", jsc_value_new_string(js, context->scope.label.c_str()));
  set(native, "maxDepth", jsc_value_new_number(js, shell::kMaxArgumentDepth));
  set(native, "tooDeep",
      jsc_value_new_string(js, ("invalid args: arguments may nest at most " +
                                std::to_string(shell::kMaxArgumentDepth) + " levels deep")
                                   .c_str()));
  JSCValue* levels = jsc_value_new_object(js, nullptr, nullptr);
  for (auto [name, level] : {std::pair{"trace", log::Level::Trace},
                             {"debug", log::Level::Debug},
                             {"info", log::Level::Info},
                             {"warn", log::Level::Warn},
                             {"error", log::Level::Error}}) {
    set(levels, name, jsc_value_new_number(js, static_cast<int>(level)));
  }
  set(native, "levels", levels);

  set(native, "uncaught",
      native_function(context, "uncaught", [](ScriptContext& c, GPtrArray* args) -> JSCValue* {
        log_uncaught(c.scope.label, string_arg(args, 0));
        return nullptr;
      }));
  set(native, "log",
      native_function(context, "log", [](ScriptContext& c, GPtrArray* args) -> JSCValue* {
        auto level = static_cast<int>(number_arg(args, 0));
        // A level below Trace becomes 0 and one above Error becomes Error; for example, 99 logs as
        // an error.
        if (level < static_cast<int>(log::Level::Trace)) level = 0;
        if (level > static_cast<int>(log::Level::Error))
          level = static_cast<int>(log::Level::Error);
        // The target a page's own log lines have.
        log::write("webview:" + c.scope.label, static_cast<log::Level>(level), string_arg(args, 1));
        return nullptr;
      }));
  set(native, "now", native_function(context, "now", [](ScriptContext& c, GPtrArray*) {
        // Milliseconds as a double since the context was made: 2500 µs since time_origin reads as
        // 2.5.
        return jsc_value_new_number(
            c.js, static_cast<double>(g_get_monotonic_time() - c.time_origin) / 1000.0);
      }));
  set(native, "addTimer", native_function(context, "addTimer", add_timer));
  set(native, "clearTimer", native_function(context, "clearTimer", clear_timer));
  Owner owner = context;
  // invoke and fetch need a shared_ptr to make promises, but call_native passes only a reference,
  // so each wrapper locks its own weak pointer and returns undefined once the context is gone.
  auto with_owner = [owner](auto fn) {
    return [owner, fn](ScriptContext&, GPtrArray* args) -> JSCValue* {
      std::shared_ptr<ScriptContext> self = owner.lock();
      return self ? fn(self, args) : nullptr;
    };
  };
  set(native, "invoke", native_function(context, "invoke", with_owner(invoke)));
  set(native, "fetch", native_function(context, "fetch", with_owner(fetch)));
  set(native, "utf8", native_function(context, "utf8", utf8_text));
  return native;
}

struct HandlerData {
  Owner owner;
  std::string label;
};

// Whatever the script throws out of a call from the core lands here.
void on_exception(JSCContext*, JSCException* exception, gpointer data) {
  auto* handler = static_cast<HandlerData*>(data);
  std::shared_ptr<ScriptContext> owner = handler->owner.lock();
  Thrown thrown = thrown_from(exception);
  // While a Capture is active only the first throw is kept and later ones in the same call are
  // dropped; otherwise the throw is logged under the label copied at creation.
  if (owner && owner->capture != nullptr) {
    if (!*owner->capture) *owner->capture = std::move(thrown);
    return;
  }
  log_uncaught(handler->label, thrown.report);
}

// A source with no work of its own: it runs when its ready time comes.
GSourceFuncs timer_source_funcs = {nullptr,
                                   nullptr,
                                   +[](GSource*, GSourceFunc callback, gpointer data) -> gboolean {
                                     // Only dispatch is set, with no prepare or check, so the main
                                     // loop dispatches the source only when its ready time has
                                     // passed; a null callback removes it.
                                     return callback != nullptr ? callback(data) : G_SOURCE_REMOVE;
                                   },
                                   nullptr,
                                   nullptr,
                                   nullptr};

// Captures what the script throws for the span of one call.
class Capture {
 public:
  // Captures do not nest: the destructor resets capture to null, not to any outer Capture.
  explicit Capture(ScriptContext& context) : context_(context) { context_.capture = &thrown_; }
  ~Capture() { context_.capture = nullptr; }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::optional<Thrown>& thrown() { return thrown_; }

 private:
  ScriptContext& context_;
  std::optional<Thrown> thrown_;
};

}  // namespace

void log_uncaught(const std::string& label, const std::string& report) {
  log::error("webview:" + label, "[SCRIPT] Uncaught " + report);
}

// The source is destroyed first so no timer fires during teardown; pending evaluations are moved
// out before they are failed, so a completion that looks back at the map finds it empty. The JS
// context is released last.
ScriptContext::~ScriptContext() {
  if (timer_source != nullptr) {
    g_source_destroy(timer_source);
    g_source_unref(timer_source);
  }
  for (auto& [id, callback] : timer_callbacks) g_object_unref(callback);
  auto pending = std::move(evaluations);
  for (auto& [id, done] : pending) {
    done(Result<std::string>::fail("the script stopped before the value was ready"));
  }
  if (deliver != nullptr) g_object_unref(deliver);
  if (settle != nullptr) g_object_unref(settle);
  if (js != nullptr) g_object_unref(js);
}

Result<std::shared_ptr<ScriptContext>> make_script_context(ContextScope scope) {
  using Out = Result<std::shared_ptr<ScriptContext>>;
  // The context is shared before the natives are made, because their bindings hold weak pointers
  // to it.
  auto context = std::make_shared<ScriptContext>();
  context->scope = std::move(scope);
  context->js = jsc_context_new();
  context->time_origin = g_get_monotonic_time();
  // The handler data holds a weak owner and its own copy of the label, and is deleted when the
  // handler is removed with the context.
  jsc_context_push_exception_handler(
      context->js, on_exception, new HandlerData{context, context->scope.label},
      +[](gpointer p) { delete static_cast<HandlerData*>(p); });

  context->timer_source = g_source_new(&timer_source_funcs, sizeof(GSource));
  g_source_set_name(context->timer_source, "pimblet script timers");
  g_source_set_callback(
      context->timer_source, run_due_timer, new Owner(context),
      +[](gpointer p) { delete static_cast<Owner*>(p); });
  // The source is attached to the default main context; it stays idle until add_timer sets a ready
  // time.
  g_source_attach(context->timer_source, nullptr);

  // The Capture covers both the prelude's evaluation and the setup call.
  Capture capture(*context);
  ValueRef setup(jsc_context_evaluate_with_source_uri(context->js, script_prelude(), -1,
                                                      "pimblet://localhost/script-host.js", 1));
  ValueRef natives(make_natives(context));
  // If the prelude did not evaluate to a function, exports stays null and creation fails below.
  ValueRef exports(
      setup.value != nullptr && jsc_value_is_function(setup.value)
          ? jsc_value_function_call(setup.value, JSC_TYPE_VALUE, natives.value, G_TYPE_NONE)
          : nullptr);
  // A throw is reported ahead of the message about missing globals.
  if (capture.thrown()) return Out::fail(capture.thrown()->report);
  if (exports.value == nullptr || !jsc_value_is_object(exports.value)) {
    return Out::fail("the script host's globals could not be installed");
  }
  // Each is a new reference kept until the destructor unrefs it.
  context->deliver = jsc_value_object_get_property(exports.value, "deliver");
  context->settle = jsc_value_object_get_property(exports.value, "settle");
  return Out::ok(std::move(context));
}

std::optional<Thrown> run_script(ScriptContext& context, const std::string& source,
                                 const std::string& uri) {
  Capture capture(context);
  ValueRef result(jsc_context_evaluate_with_source_uri(
      context.js, source.data(), static_cast<gssize>(source.size()), uri.c_str(), 1));
  // The script's completion value is discarded; only a throw is returned.
  return std::move(capture.thrown());
}

void deliver_to_script(ScriptContext& context, const std::string& name, const Json& payload) {
  ValueRef name_value(jsc_value_new_string(context.js, shell::reply_text(name).c_str()));
  ValueRef payload_value(jsc_value_new_from_json(context.js, shell::reply_json(payload).c_str()));
  // No Capture is active here, so a throw out of deliver reaches on_exception and is logged as
  // uncaught.
  ValueRef result(jsc_value_function_call(context.deliver, JSC_TYPE_VALUE, name_value.value,
                                          JSC_TYPE_VALUE, payload_value.value, G_TYPE_NONE));
}

// A synchronous throw fails done with the bare message. Otherwise done is stored under a fresh id,
// and the value goes to the prelude's settle together with a one-shot "done" function; that
// function answers with its second argument as the result if its first is truthy, and as the error
// otherwise.
void evaluate_in_script(const std::shared_ptr<ScriptContext>& context, const std::string& source,
                        JsonDone done) {
  std::optional<Thrown> thrown;
  JSCValue* value = nullptr;
  {
    Capture capture(*context);
    value = jsc_context_evaluate_with_source_uri(context->js, source.data(),
                                                 static_cast<gssize>(source.size()),
                                                 "pimblet://automation/evaluate", 1);
    thrown = std::move(capture.thrown());
  }
  // A null value without a throw becomes undefined, so settle always receives a value.
  ValueRef result(value != nullptr ? value : jsc_value_new_undefined(context->js));
  if (thrown) {
    done(Result<std::string>::fail(thrown->message));
    return;
  }
  // Ids start at 1 and only grow, so a late "done" cannot answer a newer evaluation.
  std::uint64_t id = ++context->last_evaluation;
  context->evaluations.emplace(id, std::move(done));
  // Once the context is dropped its destructor has answered, and this finds nothing.
  ValueRef finish(
      native_function(context, "done", [id](ScriptContext& c, GPtrArray* args) -> JSCValue* {
        auto it = c.evaluations.find(id);
        if (it == c.evaluations.end()) return nullptr;
        JsonDone answer = std::move(it->second);
        c.evaluations.erase(it);
        JSCValue* ok = arg(args, 0);
        std::string text = string_arg(args, 1);
        answer(ok != nullptr && jsc_value_to_boolean(ok) ? Result<std::string>::ok(text)
                                                         : Result<std::string>::fail(text));
        return nullptr;
      }));
  // settle runs without a Capture, so a throw from it is logged, and done stays stored until
  // finish runs or the destructor fails it.
  ValueRef settled(jsc_value_function_call(context->settle, JSC_TYPE_VALUE, result.value,
                                           JSC_TYPE_VALUE, finish.value, G_TYPE_NONE));
}

}  // namespace pimblet::script

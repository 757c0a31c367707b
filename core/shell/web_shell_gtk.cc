// The windows of the program by label, and events delivered to their pages and to the
// companion's script host. Web views come from the web engine module, loaded on first use.
#include <dlfcn.h>

#include <map>

#include "core/app/identity.h"
#include "core/script/script_host.h"
#include "core/shell/app_bundle.h"
#include "core/shell/log.h"
#include "core/shell/web_module.h"
#include "core/shell/web_shell.h"

namespace pimblet::shell {

namespace {

constexpr const char* kResourcePrefix = kPageResourcePrefix;

struct WindowEntry {
  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;
};

struct ShellState {
  ShellConfig config;
  std::map<std::string, WindowEntry> windows;
  const WebModule* module = nullptr;
};

ShellState& state() {
  static ShellState s;
  return s;
}

// The web engine module, loaded once: beside the executable in a build tree, else where
// the package installs it next to the executable's folder.
Result<const WebModule*> web_module() {
  auto& s = state();
  if (s.module != nullptr) return Result<const WebModule*>::ok(s.module);
  std::string errors;
  std::vector<std::string> candidates;
  if (char* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    char* dir = g_path_get_dirname(exe);
    candidates.push_back(std::string(dir) + "/" + kWebModuleFile);
    candidates.push_back(std::string(dir) + "/" + PIMBLET_MODULE_DIR + "/" + kWebModuleFile);
    g_free(dir);
    g_free(exe);
  }
  for (const auto& path : candidates) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      errors += std::string(errors.empty() ? "" : "; ") + dlerror();
      continue;
    }
    using Entry = const WebModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kWebModuleEntry));
    if (entry == nullptr) {
      errors += std::string(errors.empty() ? "" : "; ") + path + " has no " + kWebModuleEntry;
      dlclose(handle);
      continue;
    }
    // Kept for the rest of the run: WebKit cannot be unloaded.
    s.module = entry();
    s.module->init(&s.config);
    return Result<const WebModule*>::ok(s.module);
  }
  if (errors.empty()) errors = "the executable's folder could not be read";
  return Result<const WebModule*>::fail("the web engine module could not be loaded: " + errors);
}

void forget_web_window(const std::string& label) {
  auto& s = state();
  if (s.module == nullptr) return;
  s.module->forget_window(label);
  for (const auto& [name, entry] : s.windows) {
    if (entry.view != nullptr) return;
  }
  s.module->release_context();
}

}  // namespace

void init_web_shell(ShellConfig config) {
  auto& s = state();
  s.config = std::move(config);
  // JavaScriptCore's optimising tiers (DFG, and FTL above it) hold tens of MB of compiled
  // code and profiles for pages that run a little script a few times a second; the
  // interpreter and baseline JIT serve them at no measurable cost. Web processes and the
  // companion's script host inherit this; a value set by the user wins.
  g_setenv("JSC_useDFGJIT", "0", FALSE);
  // WebKit's main run loop is the one of the thread its library's main thread was set up
  // on, made the first time anything asks. The companion's script host starts
  // JavaScriptCore first, and JavaScriptCore alone does not say which thread is the main
  // one: its run loop would get a private GLib context nobody turns, and a web view made
  // later would never start its first load. Naming this thread the main one first keeps
  // that loop on GTK's.
  using InitMainThread = void (*)();
  auto init_main_thread =
      reinterpret_cast<InitMainThread>(dlsym(RTLD_DEFAULT, "_ZN3WTF20initializeMainThreadEv"));
  if (init_main_thread != nullptr && !s.config.automation) {
    init_main_thread();
    return;
  }
  // Without that entry (or for WebDriver, which needs the context from the start), the
  // web engine is set up now, before the script host, at the cost of its memory.
  if (init_main_thread == nullptr) {
    log::warn(identity::kWindowsTarget,
              "[WINDOW] JavaScriptCore does not name its main-thread set-up; the web engine "
              "is loaded at start");
  }
  auto module = web_module();
  if (!module) log::error(identity::kWindowsTarget, "[WINDOW] " + module.error());
}

GtkWidget* create_page_view(const std::string& label, const std::string& page,
                            const ViewOptions& options, std::string* error) {
  auto module = web_module();
  if (!module) {
    if (error != nullptr) *error = module.error();
    return nullptr;
  }
  return module.value()->create_page_view(label, page, options);
}

void register_window(const std::string& label, GtkWindow* window, GtkWidget* view) {
  state().windows[label] = WindowEntry{window, view};
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
        auto& windows = state().windows;
        auto it = windows.find(*static_cast<std::string*>(data));
        if (it != windows.end() && GTK_WIDGET(it->second.window) == w) {
          bool had_view = it->second.view != nullptr;
          windows.erase(it);
          if (had_view) forget_web_window(*static_cast<std::string*>(data));
        }
      }),
      new std::string(label),
      +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
  g_signal_connect_data(
      window, "notify::is-active", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer data) {
        emit_event("window:focus-changed", gtk_window_is_active(GTK_WINDOW(w)) ? true : false,
                   *static_cast<std::string*>(data));
      }),
      new std::string(label),
      +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

GtkWindow* find_window(const std::string& label) {
  auto& windows = state().windows;
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.window;
}

GtkWidget* find_view(const std::string& label) {
  auto& windows = state().windows;
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.view;
}

namespace {

constexpr const char* kMoveWatchKey = "pimblet-move-watch";

MoveWatch* move_watch_of(GtkWindow* window) {
  return static_cast<MoveWatch*>(g_object_get_data(G_OBJECT(window), kMoveWatchKey));
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  MoveWatch* watch = move_watch_of(GTK_WINDOW(widget));
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (watch == nullptr || gdk == nullptr) return FALSE;
  // The outer position, as window|outer_position reports it and set_position places it.
  int x = 0, y = 0;
  gdk_window_get_root_origin(gdk, &x, &y);
  int scale = gtk_widget_get_scale_factor(widget);
  WindowPoint at{x * scale, y * scale};
  if (watch->moved_elsewhere(at)) {
    emit_event("window:moved", Json{{"x", at.x}, {"y", at.y}}, *static_cast<std::string*>(data));
  }
  return FALSE;
}

}  // namespace

void report_foreign_moves(const std::string& label) {
  GtkWindow* window = find_window(label);
  if (window == nullptr || move_watch_of(window) != nullptr) return;
  g_object_set_data_full(
      G_OBJECT(window), kMoveWatchKey, new MoveWatch,
      +[](gpointer p) { delete static_cast<MoveWatch*>(p); });
  g_signal_connect_data(
      window, "configure-event", G_CALLBACK(on_configure), new std::string(label),
      +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

void note_move_request(GtkWindow* window, WindowPoint physical) {
  if (MoveWatch* watch = move_watch_of(window)) watch->requested(physical);
}

void emit_event(const std::string& event, const Json& payload,
                const std::optional<std::string>& target) {
  // The companion's script host, when one runs, hears the companion's events too.
  if (!target || *target == identity::kCompanionLabel) script::deliver_event(event, payload);
  std::string payload_text = reply_json(payload);
  // GVariant strings must be valid UTF-8 and end at the first NUL.
  std::string event_name = reply_text(event);
  for (auto& [label, entry] : state().windows) {
    if (target && *target != label) continue;
    // A window without a web view (the companion under the script host) has no page.
    if (entry.view == nullptr || state().module == nullptr) continue;
    state().module->deliver_event(entry.view, event_name, payload_text);
  }
}

GdkPixbuf* load_window_icon(std::string* error) {
  GError* err = nullptr;
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_resource((std::string(kResourcePrefix) + "/icon.png").c_str(), &err);
  if (icon == nullptr && error != nullptr) {
    *error = err ? err->message : "unknown error";
  }
  if (err) g_error_free(err);
  return icon;
}

}  // namespace pimblet::shell

// Process entry: single instance first, then logging, the SQL bridge, autostart and the
// command table; the set-up step; then the GTK main loop until the user quits.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/activity/activity_commands.h"
#include "core/activity/activity_sources.h"
#include "core/activity/quiet_commands.h"
#include "core/activity/session_idle.h"
#include "core/ai/ai_commands.h"
#include "core/app/identity.h"
#include "core/app/remote_control.h"
#include "core/app/setup.h"
#include "core/commands/app_commands.h"
#include "core/commands/avatars/avatar_commands.h"
#include "core/commands/input_idle.h"
#include "core/commands/pet_pack/pet_pack_commands.h"
#include "core/commands/save_download.h"
#include "core/commands/update_check.h"
#include "core/commands/url_launcher.h"
#include "core/control/command_line.h"
#include "core/platform/linux/input_idle_x11.h"
#include "core/script/automation.h"
#include "core/script/script_host.h"
#include "core/shell/autostart.h"
#include "core/shell/log.h"
#include "core/shell/permissions.h"
#include "core/shell/session_bus.h"
#include "core/shell/shell_commands.h"
#include "core/shell/sleep_watch.h"
#include "core/shell/sql_bridge.h"
#include "core/shell/sql_guard.h"
#include "core/shell/startup_trace.h"
#include "core/shell/web_shell.h"
#include "core/shell/window_commands.h"
#include "core/sound/sound_player.h"
#include "core/tray/tray.h"
#include "core/windows/character_canvas.h"
#include "core/windows/windows.h"

namespace {

using namespace pimblet;
namespace fs = std::filesystem;

struct AppState {
  bool automation = false;
  bool activated = false;
  app::SetupPaths paths;
  shell::CommandTable commands;
  shell::Permissions permissions;
  // Test-only: --update-endpoint=URL points the update check at a local server.
  std::string version_endpoint = commands::version_endpoint_url();
};

// The migration files compiled into the executable, in version order.
std::vector<shell::Migration> embedded_migrations() {
  constexpr const char* kSchema = "/com/pimblet/app/schema";
  std::vector<shell::Migration> list;
  char** names = g_resources_enumerate_children(kSchema, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  for (char** n = names; n && *n; ++n) {
    GBytes* bytes = g_resources_lookup_data((std::string(kSchema) + "/" + *n).c_str(),
                                            G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes == nullptr) continue;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    auto migration = shell::parse_migration_file(*n, std::string(data, size));
    g_bytes_unref(bytes);
    if (migration) list.push_back(std::move(migration.value()));
  }
  g_strfreev(names);
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a.version < b.version; });
  return list;
}

fs::path executable_path() {
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(identity::kPackageName) : shell::executable_from_proc_link(path.string());
}

// The companion's script runs in the core's script host. A script that keeps failing to
// start leaves the window hidden (it would stand frozen on its last frame) until a later
// try starts.
void start_companion_script(AppState* s) {
  script::ScriptHostConfig host;
  host.label = identity::kCompanionLabel;
  host.resource_path = "/companion.js";
  host.commands = &s->commands;
  host.permissions = &s->permissions;
  host.asset_roots = {s->paths.app_data / "avatars", s->paths.app_data / "avatar-poses"};
  host.show_window = [](bool shown) {
    GtkWindow* window = shell::find_window(identity::kCompanionLabel);
    if (window == nullptr) return;
    if (shown) {
      gtk_widget_show(GTK_WIDGET(window));
    } else {
      gtk_widget_hide(GTK_WIDGET(window));
    }
  };
  shell::startup_trace::mark("script-loading");
  script::start_script_host(std::move(host));
}

void on_startup(GtkApplication* app, gpointer data) {
  auto* s = static_cast<AppState*>(data);
  shell::startup_trace::mark("app-startup");
  shell::report_session_bus_loss(g_application_get_dbus_connection(G_APPLICATION(app)));
  s->paths.app_data = fs::path(g_get_user_data_dir()) / identity::kIdentifier;
  s->paths.config_dir = fs::path(g_get_user_config_dir()) / identity::kIdentifier;

  auto threshold = shell::startup_trace::enabled() ? log::Level::Debug : log::Level::Warn;
  if (!log::init(s->paths.app_data / "logs", threshold)) {
    std::fprintf(stderr, "Pimblet: cannot write the log in %s; running without it\n",
                 (s->paths.app_data / "logs").c_str());
  }

  auto sql = std::make_shared<shell::SqlBridge>(
      s->paths.config_dir,
      shell::SqlBridge::MigrationLists{{"sqlite:companion.db", embedded_migrations()}});
  shell::register_sql_commands(s->commands, sql);

  shell::register_log_commands(s->commands);
  shell::register_autostart_commands(
      s->commands,
      {fs::path(g_get_user_config_dir()) / "autostart" / "pimblet.desktop", executable_path()});
  shell::register_window_commands(s->commands);
  shell::register_event_commands(s->commands);
  windows::register_drawing_commands(
      s->commands, {s->paths.app_data / "avatars", s->paths.app_data / "avatar-poses"});
  commands::register_app_commands(s->commands, {[app]() -> Status {
                                    auto r = windows::open_settings(app);
                                    if (!r) return Status::fail(r.error());
                                    return ok_status();
                                  }});
  commands::register_update_commands(s->commands, s->version_endpoint, commands::kBrowserLauncher);
  tray::register_tray_commands(s->commands);
  app::register_control_commands(s->commands);
  commands::register_download_command(s->commands, commands::downloads_folder);
  activity::register_activity_commands(s->commands, activity::desktop_activity_sources());
  commands::register_input_idle_command(
      s->commands, platform::x11_input_idle_ms,
      [](std::function<void(std::optional<std::uint64_t>)> done) {
        // GApplication's own session connection, already open by the time a page asks.
        static auto* reader = [] {
          GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
          auto* made = new activity::SessionIdleReader(bus);  // lives as long as the program
          if (bus != nullptr) g_object_unref(bus);
          return made;
        }();
        reader->read([done = std::move(done)](activity::SessionIdle idle) { done(idle.ms); });
      });
  activity::register_quiet_commands(
      s->commands, {"", g_getenv("XDG_CURRENT_DESKTOP") ? g_getenv("XDG_CURRENT_DESKTOP") : "", ""},
      [](const shell::Json& payload) {
        shell::emit_event("desktop:quiet", payload, std::string(identity::kCompanionLabel));
      });
  avatars::register_avatar_commands(s->commands, {s->paths.app_data, nullptr});
  ai::register_ai_commands(s->commands, {s->paths.app_data});
  pet_pack::register_pet_pack_commands(s->commands);
  sound::register_sound_commands(s->commands, std::make_shared<sound::SoundPlayer>());
  std::vector<std::string> app_commands;
  for (const auto& name : s->commands.names()) {
    if (name.find('|') == std::string::npos) app_commands.push_back(name);
  }
  s->permissions = shell::page_permissions(app_commands);

  shell::ShellConfig config;
  config.automation = s->automation;
  config.asset_roots = {s->paths.app_data / "avatars", s->paths.app_data / "avatar-poses"};
  config.commands = &s->commands;
  config.permissions = &s->permissions;
  config.automation_view = [app]() -> GtkWidget* {
    // WebDriver drives the settings page; the companion's script is driven over the bus.
    auto settings = windows::open_settings(app);
    return settings ? shell::find_view(identity::kSettingsLabel) : nullptr;
  };
  shell::init_web_shell(std::move(config));
  shell::startup_trace::mark("web-context-ready");
  if (s->automation) {
    // Tests drive the companion's script over the session bus; nothing of it exists
    // without the flag.
    auto exported =
        script::export_automation(g_application_get_dbus_connection(G_APPLICATION(app)),
                                  {identity::kCompanionLabel, &s->commands, &s->permissions});
    if (!exported) {
      log::error(identity::kLogTarget,
                 "[APP] Automation could not be exported: " + exported.error());
    }
  }

  windows::create_companion_window(app);
  app::run_setup(app, s->paths);
  // After the window is configured and shown: the script may hide it at once ("Launch
  // minimized"), and its first answers can come before the loop turns.
  start_companion_script(s);
}

void on_activate(GtkApplication* app, gpointer data) {
  auto* s = static_cast<AppState*>(data);
  if (!s->activated) {
    s->activated = true;
    return;
  }
  // A second launch handed over to us.
  log::info(identity::kLogTarget,
            "[APP] Already running; surfacing settings instead of starting again");
  auto r = windows::open_settings(app);
  if (!r) log::error(identity::kWindowsTarget, "[WINDOW] Could not open settings: " + r.error());
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything below changes our environment: programs started for the user get theirs.
  commands::remember_user_environment();
  shell::claim_system_bus();
  if (shell::startup_trace::init_from_environment()) shell::startup_trace::mark("core-main");
  // Before anything starts SQLite: no file name is ever read as a "file:" URI.
  if (!shell::disable_uri_file_names()) {
    std::fprintf(stderr, "Pimblet: SQLite started before URI file names could be turned off\n");
  }
  auto command_line = control::parse_command_line({argv + 1, argv + argc});
  if (!command_line) {
    std::fprintf(stderr, "pimblet: %s\n\n%s", command_line.error().c_str(),
                 control::usage_text().c_str());
    return control::kExitUsage;
  }
  if (command_line.value().help) {
    std::fputs(control::usage_text().c_str(), stdout);
    return control::kExitDone;
  }
  // An action for the running instance needs no display and never starts the companion.
  if (command_line.value().control) {
    return app::run_control_request(argv[0], *command_line.value().control);
  }
  AppState state;
  state.automation = command_line.value().automation;
  if (command_line.value().update_endpoint) {
    state.version_endpoint = *command_line.value().update_endpoint;
  }
  // Wayland forbids placing our own window and reading the pointer: run through X11.
  g_unsetenv("GDK_BACKEND");
  gdk_set_allowed_backends("x11");
  // GTK loads the GL driver at start only to choose visuals (with Mesa's software driver
  // that maps LLVM, some 30 MB); nothing here draws with GL: the characters are cairo, and
  // the settings page renders without GL acceleration as well. A value set by the user wins.
  g_setenv("GDK_GL", "disable", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running Pimblet: cannot open the X11 display\n");
    return 1;
  }

  shell::startup_trace::mark("gtk-ready");
  GtkApplication* app =
      gtk_application_new(identity::kIdentifier, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), &state);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
  // Actions from `pimblet --status` and the like arrive here too; a plain launch activates.
  app::handle_command_lines(G_APPLICATION(app),
                            [app]() { g_application_activate(G_APPLICATION(app)); });
  // The launch options above are ours alone; a second instance hands over without them.
  char* run_argv[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(app), 1, run_argv);
  g_object_unref(app);
  log::shutdown();
  if (tray::restart_requested()) {
    if (auto started = tray::relaunch(argv); !started) {
      std::fprintf(stderr, "error while running Pimblet: %s\n", started.error().c_str());
      return 1;
    }
  }
  return status;
}

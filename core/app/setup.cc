#include "core/app/setup.h"

#include <chrono>
#include <thread>

#include "core/app/identity.h"
#include "core/migration/carry_over.h"
#include "core/platform/linux/startup_hooks.h"
#include "core/shell/log.h"
#include "core/shell/web_shell.h"
#include "core/tray/tray.h"
#include "core/windows/windows.h"

namespace pimblet::app {

namespace {

// Posts an empty task to the main loop every 500 ms so the loop never sleeps for long
// stretches; the thread ends with the process.
void start_heartbeat() {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      g_main_context_invoke(
          nullptr, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    }
  }).detach();
}

}  // namespace

void run_setup(GtkApplication* app, const SetupPaths& paths) {
  log::info(identity::kLogTarget, std::string("[APP] Pimblet ") + identity::kVersion + " starting");

  migration::carry_over_legacy_data({paths.app_data, paths.config_dir});

  platform::linux_startup_policy(app);

  if (auto tray = tray::install_tray(app); !tray) {
    log::error(identity::kLogTarget, "[APP] Could not install the tray icon: " + tray.error());
  }

  GtkWindow* companion = shell::find_window(identity::kCompanionLabel);
  if (companion == nullptr) {
    log::error(identity::kWindowsTarget, "[WINDOW] Companion window was not created");
    return;
  }
  windows::configure_companion(companion);
  start_heartbeat();
}

}  // namespace pimblet::app

#pragma once
#include <filesystem>

#include "core/shell/gtk_handles.h"

namespace pimblet::app {

struct SetupPaths {
  std::filesystem::path app_data;    // $XDG_DATA_HOME/com.pimblet.app
  std::filesystem::path config_dir;  // $XDG_CONFIG_HOME/com.pimblet.app
};

// The one-time set-up step: banner, carry-over, Linux policy, tray, companion overlay
// and the main-loop heartbeat. Always succeeds; each step logs its own failures.
void run_setup(GtkApplication* app, const SetupPaths& paths);

}  // namespace pimblet::app

#pragma once
#include "core/shell/gtk_handles.h"
#include "core/shell/result.h"

namespace pimblet::tray {

// Installs the tray icon and menu. Fails when no indicator library can be loaded, the
// icon cannot be prepared, or nothing on the desktop shows indicators.
Status install_tray(GtkApplication* app);

// Set by the menu's restart entry just before it quits the application.
bool restart_requested();

// Starts the executable again with `argv`, for main() to call once the application has
// stopped; this process is then expected to end. Returns the reason the start failed.
Status relaunch(char** argv);

}  // namespace pimblet::tray

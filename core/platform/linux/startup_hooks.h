#pragma once
// The Linux-specific start-up decisions, kept in one place.
#include "core/shell/gtk_handles.h"

namespace pimblet::platform {

// Runs before the tray and the companion window are touched; changes nothing.
void linux_startup_policy(GtkApplication* app);

// First puts the companion on screen, after its window-manager hints were requested.
void linux_show_companion(GtkWindow* companion);

}  // namespace pimblet::platform

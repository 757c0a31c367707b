#pragma once
// The program's two windows: the companion overlay and the on-demand settings window.
#include "core/shell/gtk_handles.h"
#include "core/shell/result.h"

namespace pimblet::windows {

// Builds the companion window, hidden; the start-up hook shows it.
GtkWindow* create_companion_window(GtkApplication* app);

// Icon, window-manager hints, then the Linux show hook. Failures are only logged.
void configure_companion(GtkWindow* companion);

// Creates the settings window, or brings the existing one forward.
Result<GtkWindow*> open_settings(GtkApplication* app);

// Shows a hidden companion or hides a shown one, and tells the companion page.
void toggle_companion();

}  // namespace pimblet::windows

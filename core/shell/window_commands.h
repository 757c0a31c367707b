#pragma once
// Window, monitor and event operations for the pages. Window operations apply to the
// window whose page calls them. Positions, outer sizes, monitors and the cursor are in
// physical pixels; set_size takes logical pixels.
#include <gtk/gtk.h>

#include "core/shell/command_table.h"

namespace pimblet::shell {

void register_window_commands(CommandTable& table);
void register_event_commands(CommandTable& table);

// Holds `window` at exactly width x height logical pixels: the window manager sees equal
// minimum and maximum sizes, as for any window the user cannot resize, and set_size
// keeps it fixed at each new size, smaller as well as larger.
void set_fixed_size(GtkWindow* window, int width, int height);

}  // namespace pimblet::shell

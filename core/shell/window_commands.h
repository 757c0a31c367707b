#pragma once
// Window, monitor and event operations for the pages. Window operations apply to the
// window whose page calls them. Positions, outer sizes, monitors and the cursor are in
// physical pixels; set_size takes logical pixels.
#include "core/shell/command_table.h"

namespace pimblet::shell {

void register_window_commands(CommandTable& table);
void register_event_commands(CommandTable& table);

}  // namespace pimblet::shell

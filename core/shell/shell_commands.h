#pragma once
// Shell operations that need no display: page logging and autostart.
#include "core/shell/autostart.h"
#include "core/shell/command_table.h"

namespace pimblet::shell {

void register_log_commands(CommandTable& table);
void register_autostart_commands(CommandTable& table, const AutostartEntry& entry);

}  // namespace pimblet::shell

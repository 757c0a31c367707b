#pragma once
// The application's own commands (as opposed to the shell's operations).
#include <functional>

#include "core/shell/command_table.h"

namespace pimblet::commands {

struct AppHooks {
  // Creates the settings window or brings it forward; the error text on failure.
  std::function<Status()> open_settings;
};

void register_app_commands(shell::CommandTable& table, AppHooks hooks);

// {"version": "1.3.7", "platform": "linux"}, in that order.
shell::Json app_info();

}  // namespace pimblet::commands

#pragma once
// The application's own commands (as opposed to the shell's operations).
#include <functional>
#include <string>

#include "core/shell/command_table.h"

namespace pimblet::commands {

struct AppHooks {
  // Creates the settings window or brings it forward; the error text on failure.
  std::function<Status()> open_settings;
};

void register_app_commands(shell::CommandTable& table, const AppHooks& hooks);

// check_for_update against `version_endpoint` (normally version_endpoint_url(); tests
// point it at a local server) and open_project_page with `launcher` (xdg-open).
void register_update_commands(shell::CommandTable& table, std::string version_endpoint,
                              std::string launcher);

// {"version": "1.3.7", "platform": "linux"}, in that order.
shell::Json app_info();

}  // namespace pimblet::commands

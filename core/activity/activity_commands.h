#pragma once
// get_active_window and get_activity_apps over whatever sources the platform offers.
#include <functional>
#include <optional>
#include <vector>

#include "core/activity/active_window.h"
#include "core/shell/command_table.h"

namespace pimblet::activity {

struct ActivitySources {
  // The window in front, or nullopt when it cannot be told (no X11, no EWMH window
  // manager, nothing active, one of our own windows, a window gone mid-query).
  std::function<std::optional<ActiveWindowInfo>()> front_window;
  // Installed applications shown in menus, sorted by display name.
  std::function<std::vector<ActivityApp>()> installed_apps;
};

void register_activity_commands(shell::CommandTable& table, ActivitySources sources);

}  // namespace pimblet::activity

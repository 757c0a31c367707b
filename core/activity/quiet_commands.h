#pragma once
// watch_desktop_quiet: the companion says which of the desktop's quiet signals it follows
// (its settings live in the page's database); the core watches only those and reports
// every change as the event `desktop:quiet` {doNotDisturb, inCall}.
#include <functional>

#include "core/shell/command_table.h"

namespace pimblet::activity {

struct QuietSources {
  std::string bus_address;      // empty: the session bus
  std::string current_desktop;  // XDG_CURRENT_DESKTOP
  std::string sound_server;     // empty: the user's default
};

using QuietEmitter = std::function<void(const shell::Json& payload)>;

// `{doNotDisturb: boolean, calls: boolean}` → the current `{doNotDisturb, inCall}`; a
// source not followed reads false.
void register_quiet_commands(shell::CommandTable& table, QuietSources sources, QuietEmitter emit);

}  // namespace pimblet::activity

#pragma once
// Start at login: a per-user XDG autostart entry that runs the executable without arguments.
#include <filesystem>
#include <string>

#include "core/shell/result.h"

namespace pimblet::shell {

struct AutostartEntry {
  std::filesystem::path file;        // $XDG_CONFIG_HOME/autostart/pimblet.desktop
  std::filesystem::path executable;  // what the entry starts
};

// The desktop file's text; the Exec path is quoted as desktop entries require.
std::string autostart_desktop_text(const std::filesystem::path& executable);

// The executable's path from the target of /proc/self/exe. Once a package upgrade has
// replaced the file, the kernel adds " (deleted)"; the entry must name the path, where
// the new release now is.
std::filesystem::path executable_from_proc_link(const std::string& link_target);
Result<bool> autostart_is_enabled(const AutostartEntry& entry);
Status autostart_enable(const AutostartEntry& entry);
Status autostart_disable(const AutostartEntry& entry);

}  // namespace pimblet::shell

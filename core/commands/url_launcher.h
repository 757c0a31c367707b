#pragma once
// Opens a URL in the user's browser through an external launcher (xdg-open). The URL is
// the launcher's only argument, no shell is involved, nothing waits for the launcher,
// and its exit is reaped from the main loop so no zombie is left behind.
#include <sys/types.h>

#include <string>

#include "core/shell/result.h"

namespace pimblet::commands {

inline constexpr const char* kBrowserLauncher = "xdg-open";

// The launcher's process id, or the system's reason it could not be started.
Result<pid_t> launch_url(const std::string& launcher, const std::string& url);

}  // namespace pimblet::commands

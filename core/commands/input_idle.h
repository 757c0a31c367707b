#pragma once
// input_idle_seconds: how long the session has seen no keyboard or pointer input, so a
// page can tell someone typing from someone away. The X server's own count comes first;
// where it has none (XWayland), the desktop's services on the session bus.
#include <cstdint>
#include <functional>
#include <optional>

#include "core/shell/command_table.h"

namespace pimblet::commands {

// Milliseconds since the last input, or nothing where the display server cannot say.
using InputIdleReader = std::function<std::optional<std::uint64_t>()>;
// The same, asked of a service: calls back on the main loop, with nothing when none answers.
using AsyncInputIdleReader = std::function<void(std::function<void(std::optional<std::uint64_t>)>)>;

// Answers a number of seconds, or null when neither reader has anything to say.
void register_input_idle_command(shell::CommandTable& table, InputIdleReader read_idle_ms,
                                 AsyncInputIdleReader read_session_idle_ms = nullptr);

}  // namespace pimblet::commands

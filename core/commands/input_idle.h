#pragma once
// input_idle_seconds: how long the display server has seen no keyboard or pointer input,
// so a page can tell someone typing from someone away. The reader is the platform's.
#include <cstdint>
#include <functional>
#include <optional>

#include "core/shell/command_table.h"

namespace pimblet::commands {

// Milliseconds since the last input, or nothing where the display server cannot say.
using InputIdleReader = std::function<std::optional<std::uint64_t>()>;

// Answers a number of seconds, or null when `read_idle_ms` has nothing to say.
void register_input_idle_command(shell::CommandTable& table, InputIdleReader read_idle_ms);

}  // namespace pimblet::commands

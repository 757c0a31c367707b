#include "core/commands/input_idle.h"

#include <utility>

namespace pimblet::commands {

void register_input_idle_command(shell::CommandTable& table, InputIdleReader read_idle_ms) {
  table.add("input_idle_seconds", {},
            [read = std::move(read_idle_ms)](const shell::CallContext&, const shell::Json&) {
              auto ms = read();
              if (!ms) return Result<shell::Json>::ok(nullptr);
              return Result<shell::Json>::ok(static_cast<double>(*ms) / 1000.0);
            });
}

}  // namespace pimblet::commands
